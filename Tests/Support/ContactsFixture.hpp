#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ChatStorageFixture.hpp"

namespace corvale::testing {

/// Writes WhatsApp contacts databases (ContactsV2.sqlite) from SQL, with the columns real databases carry.
namespace ContactsFixture {

/// CREATE TABLE of ZWAADDRESSBOOKCONTACT (plus Core Data's Z_PRIMARYKEY and Z_METADATA). First choice:
/// ZFULLNAME, ZGIVENNAME, ZBUSINESSNAME, ZWHATSAPPID, ZLID, ZPHONENUMBER, ZLOCALIZEDPHONENUMBER; second
/// choice: ZDISPLAYNAME, ZFIRSTNAME, ZBUSINESSNAME, ZCONTACTJID, ZLID, ZLOCALIZEDPHONENUMBER only.
std::string schema(ColumnChoice choice = ColumnChoice::first);

/// Creates the database file (replacing an old one) and runs `sql` in it. Throws std::runtime_error.
void write(const std::filesystem::path& database, const std::string& sql);

/// Writes a first-choice database with one contact per person (full name, given name, WhatsApp id as
/// the phone JID, the linked identity's user part when there is one, a formatted phone number), in one
/// transaction with prepared statements.
void writeBulk(const std::filesystem::path& database,
               const std::vector<ChatStorageFixture::BulkContents::Person>& people);

} // namespace ContactsFixture

} // namespace corvale::testing
