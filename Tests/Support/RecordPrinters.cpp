/*
 * Renders each record as one line of text in braces for test failure messages. An overload writes
 * straight into the stream it is given, and the records with optional members pass those through
 * one shared helper, so absent values look the same across them. Plain members are streamed
 * directly.
 */
#include "RecordPrinters.hpp"

namespace corvale {

namespace {

// Begins with the separator, so it can only follow a member that is already written. The quotes
// tell a missing value from text: the string none prints in quotes, an empty string prints as two
// quotes, and nullopt prints as a bare none. Numbers are quoted too.
template <typename T> void field(std::ostream& out, const char* name, const std::optional<T>& value) {
    out << ", " << name << ": ";
    if (value)
        out << '"' << *value << '"';
    else
        out << "none";
}

} // namespace

void PrintTo(const ChatRecord& chat, std::ostream* out) {
    *out << "{pk: " << chat.pk << ", jid: \"" << chat.jid << "\", name: \"" << chat.name << "\"}";
}

void PrintTo(const MessageRecord& m, std::ostream* out) {
    *out << "{pk: " << m.pk;
    field(*out, "chatPK", m.chatPK);
    // The helper gets the plain seconds, not the date type. Naming std::optional<double> gives
    // both arms of the conditional one type and keeps a missing date missing, so it prints as
    // none.
    field(*out, "date", m.date ? std::optional<double>(m.date->secondsSince1970) : std::nullopt);
    field(*out, "text", m.text);
    *out << ", isFromMe: " << m.isFromMe;
    field(*out, "fromJID", m.fromJID);
    field(*out, "pushName", m.pushName);
    field(*out, "groupMemberPK", m.groupMemberPK);
    field(*out, "mediaLocalPath", m.mediaLocalPath);
    *out << "}";
}

void PrintTo(const GroupMemberRecord& member, std::ostream* out) {
    *out << "{pk: " << member.pk;
    field(*out, "jid", member.jid);
    field(*out, "contactName", member.contactName);
    field(*out, "firstName", member.firstName);
    *out << "}";
}

// The first member is formatted by hand because the helper would put a comma right after the
// brace.
void PrintTo(const AddressBookContact& c, std::ostream* out) {
    *out << "{" << (c.fullName ? "fullName: \"" + *c.fullName + "\"" : std::string("fullName: none"));
    field(*out, "givenName", c.givenName);
    field(*out, "businessName", c.businessName);
    field(*out, "whatsAppID", c.whatsAppID);
    field(*out, "lid", c.lid);
    field(*out, "phoneNumber", c.phoneNumber);
    *out << "}";
}

void PrintTo(const ScanChat& chat, std::ostream* out) {
    *out << "{jid " << chat.jid << ", name " << chat.name << ", " << chat.messageCount << " messages, "
         << chat.mediaFileCount << " media, " << chat.mediaBytes << " bytes}";
}

// The archive path is the one optional member here and prints as a bare none when absent.
void PrintTo(const ExportSummary& summary, std::ostream* out) {
    *out << "{copied " << summary.copiedCount << ", skipped " << summary.skippedExistingCount
         << ", transcripts " << summary.transcriptCount << ", failed " << summary.failedCount << ", bytes "
         << summary.totalBytesCopied << ", destination " << summary.destination << ", chat folders "
         << summary.chatFolderCount << ", archive "
         << (summary.archiveIndexURL ? summary.archiveIndexURL->string() : "none") << ", unresolved "
         << summary.unresolvedArchiveLinkCount << "}";
}

void PrintTo(const ExportProgress& progress, std::ostream* out) {
    *out << "{" << toString(progress.phase) << " \"" << progress.currentFileName << "\" "
         << progress.completed << "/" << progress.total << "}";
}

} // namespace corvale
