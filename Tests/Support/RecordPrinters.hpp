#pragma once

#include <ostream>

#include "Model/ScanResult.hpp"
#include "Chats/AddressBookContact.hpp"
#include "Chats/ChatRecord.hpp"
#include "Chats/GroupMemberRecord.hpp"
#include "Chats/MessageRecord.hpp"

// Readable GoogleTest failure output for the chat and scan records (found by argument-dependent lookup).
namespace corvale {

void PrintTo(const ChatRecord& chat, std::ostream* out);
void PrintTo(const MessageRecord& message, std::ostream* out);
void PrintTo(const GroupMemberRecord& member, std::ostream* out);
void PrintTo(const AddressBookContact& contact, std::ostream* out);
void PrintTo(const ScanChat& chat, std::ostream* out);

} // namespace corvale
