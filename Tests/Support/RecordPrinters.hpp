#pragma once

#include <ostream>

#include "Chats/AddressBookContact.hpp"
#include "Chats/ChatRecord.hpp"
#include "Chats/GroupMemberRecord.hpp"
#include "Chats/MessageRecord.hpp"
#include "Model/ExportProgress.hpp"
#include "Model/ExportSummary.hpp"
#include "Model/ScanResult.hpp"

// Readable GoogleTest failure output for the chat, scan and export records (found by argument-dependent
// lookup).
namespace corvale {

void PrintTo(const ChatRecord& chat, std::ostream* out);
void PrintTo(const MessageRecord& message, std::ostream* out);
void PrintTo(const GroupMemberRecord& member, std::ostream* out);
void PrintTo(const AddressBookContact& contact, std::ostream* out);
void PrintTo(const ScanChat& chat, std::ostream* out);
void PrintTo(const ExportSummary& summary, std::ostream* out);
void PrintTo(const ExportProgress& progress, std::ostream* out);

} // namespace corvale
