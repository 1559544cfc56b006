/*
 * Writes a small chat archive's data folder to disk and reads such files back, so that tests can
 * compare the data before and after an operation. Each chat becomes an entry in the list of
 * chats.js and, if it names a file, a payload script beside it. Writing and reading both go
 * through ChatArchiveJSON, which wraps JSON as an assignment to a named identifier, so a file must
 * be read with the identifier it was written with.
 */
#include "ArchiveDataFixture.hpp"

#include "Archive/ChatArchiveJSON.hpp"
#include "TempDir.hpp"

namespace corvale::testing {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path archiveDataFolder(const fs::path& contentRoot) { return contentRoot / "_viewer" / "data"; }

void writeArchiveData(const fs::path& contentRoot, const std::vector<ArchiveDataChat>& chats,
                      bool withArchive) {
    const fs::path data = archiveDataFolder(contentRoot);
    fs::create_directories(data);
    json list = json::array();
    for (const ArchiveDataChat& chat : chats) {
        json entry = {{"id", chat.file}, {"jid", chat.jid}, {"name", "Chat " + chat.jid}, {"count", 1}};
        if (chat.folder)
            entry["folder"] = *chat.folder;
        if (!chat.file.empty()) {
            entry["file"] = chat.file;
            json messages = json::array({{{"id", 1}, {"me", false}, {"text", "hello"}}});
            // Ids follow the array's size before the push: the text message has 1, so two paths
            // get 2 and 3.
            for (const std::string& path : chat.mediaPaths)
                messages.push_back({{"id", messages.size() + 1},
                                    {"me", true},
                                    {"media", {{"kind", "photos"}, {"exported", true}, {"path", path}}}});
            writeFile(data / chat.file, ChatArchiveJSON::assignment(
                                            "__CHAT_PAYLOAD", {{"id", chat.file}, {"messages", messages}}));
        }
        list.push_back(entry);
    }
    const json archive = {{"base", "messages/"}, {"language", "en"}, {"title", "Chats"}, {"you", "You"}};
    // ARCHIVE, when wanted, comes before CHATS in the same file.
    writeFile(data / "chats.js",
              (withArchive ? ChatArchiveJSON::assignment("ARCHIVE", archive) : std::string()) +
                  ChatArchiveJSON::assignment("CHATS", list));
}

json readAssignment(const fs::path& file, const std::string& identifier) {
    return ChatArchiveJSON::parseAssignment(readFile(file), identifier);
}

std::vector<std::string> payloadMediaPaths(const fs::path& file) {
    std::vector<std::string> paths;
    const json payload = readAssignment(file, "__CHAT_PAYLOAD");
    // Messages without media are passed over, so the result can be shorter than the message list.
    for (const json& message : payload["messages"])
        if (message.contains("media"))
            paths.push_back(message["media"]["path"].get<std::string>());
    return paths;
}

} // namespace corvale::testing
