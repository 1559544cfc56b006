// Writes the Chat Archives that the browser tests open, through the real archive writer, each in its
// own export root under the folder given on the command line.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Archive/ChatArchiveWriter.hpp"
#include "Model/TranscriptStyle.hpp"
#include "TempDir.hpp"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

// 2023-11-14 22:13:20 UTC: the newest message of the English archive.
constexpr double kNewest = 1700000000;
// Seconds, like the message times: kNewest - kDay is 1699913600, the same time of day on 13
// November.
constexpr double kDay = 86400;

// Writes the lowest byte first whatever the byte order of the machine, as both BMP and WAV need.
// The value 2835 (0x0B13) in 4 bytes becomes 13 0B 00 00. `bytes` may be at most 4, since a shift
// by 32 or more is undefined for a 32-bit value.
void appendLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A small uncompressed bitmap: browsers decode it whatever the file is called.
std::string bitmap(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // BMP rows are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes and gets 16; a
    // width of 64 needs 192 and gets no padding.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    std::string out = "BM";
    // File size: 14 bytes of file header, 40 of info header, then the pixels. A 64 by 48 picture
    // has 192 * 48 = 9216 pixel bytes and is 9270 bytes long. The same 54 is written below as the
    // offset of the pixels.
    appendLE(out, static_cast<std::uint32_t>(54 + rowBytes * height), 4);
    appendLE(out, 0, 4);
    appendLE(out, 54, 4);
    appendLE(out, 40, 4);
    appendLE(out, static_cast<std::uint32_t>(width), 4);
    // A positive height means that the rows are stored from the bottom up.
    appendLE(out, static_cast<std::uint32_t>(height), 4);
    appendLE(out, 1, 2);
    appendLE(out, 24, 2);
    appendLE(out, 0, 4);
    appendLE(out, static_cast<std::uint32_t>(rowBytes * height), 4);
    appendLE(out, 2835, 4);
    appendLE(out, 2835, 4);
    appendLE(out, 0, 4);
    appendLE(out, 0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Makes a checkerboard of 4 by 4 pixel squares in the given colour and white. At (0,
            // 0) the sum is 0 and the pixel is coloured; at (4, 0) it is 1 and the pixel is white.
            const bool stripe = (x / 4 + y / 4) % 2 == 0;
            // 24-bit BMP pixels are stored blue, green, red, hence the reverse of the parameter
            // order.
            out += static_cast<char>(stripe ? b : 255);
            out += static_cast<char>(stripe ? g : 255);
            out += static_cast<char>(stripe ? r : 255);
        }
        out.append(static_cast<std::size_t>(rowBytes - width * 3), '\0');
    }
    return out;
}

// A 440 Hz tone as 8 kHz 16-bit mono PCM: `quarters` quarter seconds of it.
std::string wave(int quarters = 1) {
    constexpr int rate = 8000;
    // A quarter of a second at 8000 samples per second is 2000 samples, so the default call yields
    // 4000 bytes of sound.
    const int samples = 2000 * quarters;
    std::string out = "RIFF";
    // The RIFF size counts what follows it, so it is the file size less 8: with 4000 bytes of
    // sound it is 4036, and the file has 4044.
    appendLE(out, 36 + samples * 2, 4);
    out += "WAVEfmt ";
    appendLE(out, 16, 4);
    // Format 1 is uncompressed PCM, followed by one channel. The byte rate and the block size
    // below follow from 2 bytes per sample and must change along with the channel count or the
    // sample width.
    appendLE(out, 1, 2);
    appendLE(out, 1, 2);
    appendLE(out, rate, 4);
    appendLE(out, rate * 2, 4);
    appendLE(out, 2, 2);
    appendLE(out, 16, 2);
    out += "data";
    appendLE(out, samples * 2, 4);
    for (int i = 0; i < samples; ++i) {
        // The amplitude of 8000 stays well inside the 16-bit range of 32767, so the conversion
        // below cannot overflow.
        const double v = std::sin(2 * 3.141592653589793 * 440 * i / rate) * 8000;
        // Going through int16_t keeps the two's complement bits of negative samples: -1 becomes
        // FFFF.
        appendLE(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) & 0xFFFF, 2);
    }
    return out;
}

// A message with a body and no attachment. Times are Unix seconds, and the caller picks ids that
// are unique inside the chat.
ArchiveMessage text(std::int64_t id, double ts, std::string body, std::string sender = "Ana Souza",
                    bool fromMe = false) {
    return ArchiveMessage{id, fromMe, std::move(sender), ts, std::move(body), std::nullopt};
}

// A message with an attachment and no body. Nothing here checks the disk: `exported` and `path`
// are what the archive will claim, so a caller can describe a file that does not exist.
ArchiveMessage media(std::int64_t id, double ts, MediaKind kind, std::optional<std::string> path,
                     std::optional<std::string> name, bool exported, std::string sender = "Ana Souza",
                     bool fromMe = false) {
    return ArchiveMessage{id, fromMe,       std::move(sender),
                          ts, std::nullopt, ArchiveMedia{kind, path, name, exported}};
}

// The name fills two fields, the second being the one writeHostile() fills with a folder name.
// `pk` goes into the id together with the jid, and the callers give each chat of an archive a
// different one.
ArchiveChat makeChat(std::string jid, std::int64_t pk, std::string name, bool group,
                     std::vector<ArchiveMessage> messages, std::optional<std::string> avatar = {}) {
    ArchiveChat chat{
        ChatArchiveWriter::safeID(jid, pk), name, jid, name, group, std::move(messages), std::move(avatar)};
    return chat;
}

// Text from the backup, as a hostile backup could hold it.
const std::string kImageTag = "<img src=x onerror=\"window.__injected=(window.__injected||0)+1\">";
// Would end a script element early if chat data were put into one unescaped. It sets the marker to
// 99, while the image tag counts up from 1, so the value hints at which of the two ran.
const std::string kScriptBreak = "</script><script>window.__injected=99</script>";
// Has to stay below its two parts: objects at this level in one source file are initialised from
// top to bottom.
const std::string kHostile = kImageTag + kScriptBreak;

// Builds the archive with the widest range of message states, one chat for each situation: many
// attachments, a group, an odd name, a missing avatar, a long history and no messages.
void writeEnglish(const fs::path& root) {
    const fs::path content = root / "messages";
    const std::string ana = "Ana Souza";
    const double d13 = kNewest - kDay;
    testing::writeFile(content / ana / "IMG_0001.bmp", bitmap(64, 48, 49, 94, 171));
    // The bytes are a WAV tone despite the name; the archive refers to it as a video.
    testing::writeFile(content / ana / "clip.webm", wave());
    testing::writeFile(content / ana / "voice note 1.wav", wave());
    testing::writeFile(content / ana / "sticker.webp", bitmap(32, 32, 230, 94, 73));
    testing::writeFile(content / ana / "Relatório final.txt", "report\n");

    std::vector<ArchiveChat> chats;
    // Messages 102 to 106 point at files written above. 107 has a path but counts as not exported,
    // 108 to 111 have no path at all, and 112 to 116 claim to be exported although no such file is
    // written. 117 has no time, text or attachment. Adding one of the "gone" files would turn its
    // message into an ordinary one.
    chats.push_back(makeChat(
        "5511987654321@s.whatsapp.net", 1, ana, false,
        {
            text(101, d13, "Hi Ana!", "You", true),
            ArchiveMessage{102, false, ana, d13 + 60, "Look at this",
                           ArchiveMedia{MediaKind::photos, ana + "/IMG_0001.bmp", "IMG_0001.bmp", true}},
            media(103, d13 + 120, MediaKind::videos, ana + "/clip.webm", "clip.webm", true),
            media(104, d13 + 180, MediaKind::voiceNotes, ana + "/voice note 1.wav", "voice note 1.wav", true,
                  "You", true),
            media(105, d13 + 240, MediaKind::stickers, ana + "/sticker.webp", "sticker.webp", true),
            media(106, d13 + 300, MediaKind::documents, ana + "/Relatório final.txt", "Relatório final.txt",
                  true),
            media(107, d13 + 360, MediaKind::photos, ana + "/IMG_0002.jpg", "IMG_0002.jpg", false),
            media(108, d13 + 420, MediaKind::videos, std::nullopt, "movie.mp4", false),
            media(109, d13 + 480, MediaKind::voiceNotes, std::nullopt, "note.opus", false),
            media(110, d13 + 540, MediaKind::stickers, std::nullopt, "s.webp", false),
            media(111, d13 + 600, MediaKind::documents, std::nullopt, "contract.pdf", false),
            media(112, d13 + 660, MediaKind::photos, ana + "/gone.jpg", "gone.jpg", true),
            media(113, d13 + 720, MediaKind::videos, ana + "/gone.mp4", "gone.mp4", true),
            media(114, d13 + 780, MediaKind::voiceNotes, ana + "/gone.opus", "gone.opus", true),
            media(115, d13 + 840, MediaKind::stickers, ana + "/gone.webp", "gone.webp", true),
            media(116, d13 + 900, MediaKind::documents, ana + "/gone.pdf", std::nullopt, true),
            ArchiveMessage{117, false, ana, std::nullopt, std::nullopt, std::nullopt},
            text(118, kNewest, "See you tomorrow \U0001F44B"),
        },
        "avatars/ana.bmp"));
    // The chat names this picture relative to the messages folder, so it must be written under
    // `content` at the same relative path.
    testing::writeFile(content / "avatars" / "ana.bmp", bitmap(40, 40, 2, 166, 152));

    const double family = kNewest - 2 * kDay;
    // Message 205 stands before 204: the times rise through the list while the ids do not, so
    // ordering by id would give a different result here.
    chats.push_back(
        makeChat("120363012345678901@g.us", 2, "Family", true,
                 {
                     text(201, family, "Good morning", "M\u00e3e"),
                     text(202, family + 60, "Morning!", "Pedro"),
                     text(203, family + 120, "Hello all", "You", true),
                     text(205, family + 150,
                          "This is a deliberately long message so that a search snippet has to cut it on "
                          "both sides: somewhere in the middle of it sits the word needle, and after it "
                          "comes a lot more text that the snippet must leave out as well, ending here.",
                          "Pedro"),
                     text(204, family + 180, "Dinner at 8", "M\u00e3e"),
                 }));
    // The chat name starts with two spaces and an accented letter, while its sender has the same
    // name without the spaces.
    chats.push_back(makeChat("5511911112222@s.whatsapp.net", 3, "  \u00e9lan", false,
                             {text(301, kNewest - 3 * kDay, "Salut", "\u00e9lan")}));
    // One minute older than the chat above, so their order by time is settled. Its avatar path
    // names a picture that is not written.
    chats.push_back(makeChat("5511933334444@s.whatsapp.net", 4, "Bruno", false,
                             {text(401, kNewest - 3 * kDay - 60, "Avatar file is gone", "Bruno")},
                             "avatars/bruno-missing.bmp"));
    std::vector<ArchiveMessage> long_;
    for (int i = 1; i <= 200; ++i)
        long_.push_back(
            text(1000 + i, kNewest - 5 * kDay + i * 60.0, "Long message " + std::to_string(i), "Lee"));
    chats.push_back(makeChat("5511955556666@s.whatsapp.net", 5, "Long Chat", false, std::move(long_)));
    // With no messages there is also no time to place this chat by.
    chats.push_back(makeChat("5511977778888@s.whatsapp.net", 6, "Empty Chat", false, {}));
    ChatArchiveWriter::write(root, chats, TranscriptStyle::english());
}

// Writes one photo under `root` besides returning the chats, so it has to be called again for
// another root. In the first chat, message 2 is not exported, 3 claims a file that is not written,
// and 4 has both text and an existing photo.
std::vector<ArchiveChat> portugueseChats(const fs::path& root) {
    std::vector<ArchiveMessage> family;
    // One message a second, odd numbers from one sender and even from the other. The count of 1234
    // has four digits, enough for a grouping separator. The ids start at 1 here and in the first
    // chat too, so they are unique just within a chat.
    for (int i = 1; i <= 1234; ++i)
        family.push_back(
            text(i, kNewest - 2 * kDay + i, "Mensagem " + std::to_string(i), i % 2 ? "M\u00e3e" : "Pedro"));
    testing::writeFile(root / "messages" / "Ana" / "foto.bmp", bitmap(64, 48, 231, 94, 141));
    return {
        makeChat("5511987654321@s.whatsapp.net", 1, "Ana", false,
                 {text(1, kNewest - 60, "Oi!", "Ana"),
                  media(2, kNewest - 30, MediaKind::photos, "Ana/IMG_9.jpg", "IMG_9.jpg", false, "Ana"),
                  media(3, kNewest - 20, MediaKind::videos, "Ana/gone.mp4", "gone.mp4", true, "Ana"),
                  ArchiveMessage{4, true, "Voc\u00ea", kNewest, "Tchau",
                                 ArchiveMedia{MediaKind::photos, "Ana/foto.bmp", "foto.bmp", true}}}),
        makeChat("120363099999999999@g.us", 2, "Fam\u00edlia", true, std::move(family)),
        makeChat("5511900000000@s.whatsapp.net", 3, "Vazia", false, {}),
    };
}

// Puts the markup strings into titles, jids, folders, senders, texts, file names and an avatar
// path, so that places showing such data meet them. The one attachment on disk is a small black
// and white picture under a plain name.
void writeHostile(const fs::path& root) {
    const std::string folder = "chat " + kImageTag;
    testing::writeFile(root / "messages" / "evil" / "x.bmp", bitmap(16, 16, 0, 0, 0));
    // `base` keeps the ids of the two chats apart: 1 to 5 for the group and 11 to 15 for the
    // person.
    const auto hostileMessages = [&](std::int64_t base) {
        return std::vector<ArchiveMessage>{
            ArchiveMessage{base + 1, false, kHostile, kNewest - 50, "hostile " + kHostile, std::nullopt},
            ArchiveMessage{base + 2, false, kHostile, kNewest - 40, std::nullopt,
                           ArchiveMedia{MediaKind::photos, "evil/x.bmp", kHostile, true}},
            ArchiveMessage{base + 3, false, kHostile, kNewest - 30, std::nullopt,
                           ArchiveMedia{MediaKind::documents, "evil/" + kImageTag, kHostile, true}},
            ArchiveMessage{base + 4, false, kHostile, kNewest - 20, std::nullopt,
                           ArchiveMedia{MediaKind::voiceNotes, "evil/x.bmp", kHostile + ".opus", false}},
            ArchiveMessage{base + 5, false, kHostile, kNewest - 10, "last " + kHostile, std::nullopt},
        };
    };
    std::vector<ArchiveChat> chats;
    // Built field by field, since makeChat() would use one name for both title and folder and
    // derive the id without a prefix. Both chats have the same folder, and their ids come from the
    // same text with different numbers.
    chats.push_back(ArchiveChat{"group-" + ChatArchiveWriter::safeID(kHostile, 1), "group " + kHostile,
                                kHostile + "@g.us", folder, true, hostileMessages(0),
                                "avatars/" + kImageTag});
    chats.push_back(ArchiveChat{ChatArchiveWriter::safeID(kHostile, 2), "person " + kHostile, kHostile,
                                folder, false, hostileMessages(10), std::nullopt});
    ChatArchiveWriter::write(root, chats, TranscriptStyle::english());
}

void writeBroken(const fs::path& root) {
    std::vector<ArchiveChat> chats = {
        makeChat("5511911111111@s.whatsapp.net", 1, "Lost File", false, {text(1, kNewest, "never shown")}),
        makeChat("5511922222222@s.whatsapp.net", 2, "Intact", false, {text(2, kNewest - 60, "still here")}),
    };
    ChatArchiveWriter::write(root, chats, TranscriptStyle::english());
    // Must follow write(), which creates the file. The path repeats the writer's naming of its
    // data files; remove() reports no error for a path that does not exist, so if that naming
    // changes, this line has to change with it.
    fs::remove(root / "messages/_viewer/data" / ("chat-" + chats[0].id + ".js"));
}

// One chat of 200,000 messages beside one of 80.
void writeLarge(const fs::path& root) {
    std::vector<ArchiveMessage> big;
    big.reserve(200000);
    // Ten seconds apart, the messages span 2,000,000 seconds, about 23 days, and so end almost 7
    // days before kNewest. Two in three come from "Big Sender"; numbers divisible by 3 come from
    // the other.
    for (int i = 1; i <= 200000; ++i)
        big.push_back(text(i, kNewest - 30 * kDay + i * 10.0,
                           "Message " + std::to_string(i) + " of the big chat",
                           i % 3 ? "Big Sender" : "Other Sender"));
    std::vector<ArchiveMessage> small;
    // These times lie after kNewest, up to 80 seconds, which makes the small chat the newest in
    // this archive. The ids start at 300001, beyond those of the big chat.
    for (int i = 1; i <= 80; ++i)
        small.push_back(text(300000 + i, kNewest + i, "Small message " + std::to_string(i), "Sam"));
    ChatArchiveWriter::write(
        root,
        {makeChat("5511944444444@s.whatsapp.net", 1, "Big Chat", true, std::move(big)),
         makeChat("5511955555555@s.whatsapp.net", 2, "Small Chat", false, std::move(small))},
        TranscriptStyle::english());
}

// Daily use: a chat that ends in large photos (it is the newest, so it opens at start), two long chats
// ending in a voice note, and chats whose names would stretch the conversation header.
void writeDaily(const fs::path& root) {
    const fs::path content = root / "messages";
    std::vector<ArchiveMessage> photos;
    // One note a minute, the last at 7200 seconds. The photos below start at 7300 + 60, so they
    // stay at the end as long as there are no more than 120 notes.
    for (int i = 1; i <= 120; ++i)
        photos.push_back(text(5000 + i, kNewest - kDay + i * 60.0, "Trip note " + std::to_string(i), "Rita"));
    for (int i = 1; i <= 6; ++i) {
        const std::string file = "big-" + std::to_string(i) + ".bmp";
        // Gives the six photos different reds, from 40 to 240. A seventh would be 280, which wraps
        // to 24 in eight bits.
        const auto shade = static_cast<std::uint8_t>(40 * i);
        // At 2400 bytes a row and 600 rows, each photo takes 1,440,054 bytes.
        testing::writeFile(content / "Rita" / file, bitmap(800, 600, shade, 120, 200));
        photos.push_back(media(5200 + i, kNewest - kDay + 7300 + i * 60.0, MediaKind::photos, "Rita/" + file,
                               file, true, "Rita"));
    }

    std::vector<ArchiveMessage> voice;
    for (int i = 1; i <= 400; ++i)
        voice.push_back(
            text(6000 + i, kNewest - 2 * kDay + i * 60.0, "Voice chat line " + std::to_string(i), "Vera"));
    // 240 quarter seconds: one minute of sound, 960,044 bytes.
    testing::writeFile(content / "Vera" / "long note.wav", wave(4 * 60));
    voice.push_back(media(6401, kNewest - 2 * kDay + 401 * 60.0, MediaKind::voiceNotes, "Vera/long note.wav",
                          "long note.wav", true, "Vera"));

    // Longer than the viewer keeps rendered, and the oldest chat, so it lists last.
    std::vector<ArchiveMessage> longVoice;
    // The lines fill minutes 1 to 1000 and the voice note takes minute 1001, about 16.7 hours
    // after the start. That is still more than 5 days before kNewest and so older than the other
    // chats here. More lines or a longer step would move the end closer to them.
    for (int i = 1; i <= 1000; ++i)
        longVoice.push_back(text(8000 + i, kNewest - 6 * kDay + i * 60.0,
                                 "Long voice chat line " + std::to_string(i), "Noemi"));
    // 80 quarter seconds, so 20 seconds of sound.
    testing::writeFile(content / "Noemi" / "note.wav", wave(4 * 20));
    longVoice.push_back(media(9001, kNewest - 6 * kDay + 1001 * 60.0, MediaKind::voiceNotes, "Noemi/note.wav",
                              "note.wav", true, "Noemi"));

    // Besides the three built above, one group has a very long name ending in emoji, and one chat
    // has an empty name and an empty sender, which leaves its folder field empty too.
    ChatArchiveWriter::write(
        root,
        {makeChat("5511966660001@s.whatsapp.net", 1, "Rita", false, std::move(photos)),
         makeChat("5511966660002@s.whatsapp.net", 2, "Vera", false, std::move(voice)),
         makeChat("120363066660003@g.us", 3,
                  "A family group with a name long enough to fill the whole conversation header twice over "
                  "\U0001F389\U0001F389",
                  true, {text(7001, kNewest - 3 * kDay, "Parab\u00e9ns!", "Tia")}),
         makeChat("5511966660004@s.whatsapp.net", 4, "", false,
                  {text(7101, kNewest - 4 * kDay, "no name", "")}),
         makeChat("5511966660005@s.whatsapp.net", 5, "Noemi", false, std::move(longVoice))},
        TranscriptStyle::english());
}

// A chat list as long as a busy phone's: `count` chats, newest first, every seventh a group, each with
// its own picture and a few messages. Written with 2,000 chats and with 50, the same names and pictures in
// the same order, so that the small list is the first part of the long one.
void writeCrowd(const fs::path& root, int count) {
    // The 20 first names and 17 surnames are matched by the literal 20 and 17 in the index
    // arithmetic below; change them together, or indexes run past the end or entries go unused.
    static const char* const firstNames[] = {
        "Ana",         "Bruno",   "Carla",         "Diego",  "Elisa", "F\u00e1bio", "Gabriela",
        "Heitor",      "Isabela", "Jo\u00e3o",     "Karina", "Lucas", "Mariana",    "Nuno",
        "Ol\u00edvia", "Paulo",   "Quit\u00e9ria", "Rafael", "Sofia", "Tiago"};
    static const char* const surnames[] = {
        "Almeida", "Barbosa",  "Cardoso", "Dias",    "Esteves", "Ferreira", "Gomes",    "Lima",  "Moura",
        "Nunes",   "Oliveira", "Pereira", "Queiroz", "Ribeiro", "Santos",   "Teixeira", "Vieira"};
    std::vector<ArchiveChat> chats;
    for (int i = 0; i < count; ++i) {
        // True for i = 3, 10, 17 and so on.
        const bool group = i % 7 == 3;
        // Starting at 100000 keeps the number at six digits, so the jids of a kind have equal
        // length.
        const std::string number = std::to_string(100000 + i);
        const std::string jid =
            group ? "120363000000" + number + "@g.us" : "55119" + number + "@s.whatsapp.net";
        // i = 21 gives "Bruno Barbosa 21" and i = 45, a group, gives "Grupo Pereira 45". The pairs
        // of names repeat after 340 chats; the index at the end keeps the names distinct.
        const std::string name =
            group ? std::string("Grupo ") + surnames[i % 17] + " " + std::to_string(i)
                  : std::string(firstNames[i % 20]) + " " + surnames[(i / 20) % 17] + " " + std::to_string(i);
        // Chats end 10 minutes apart, and the three messages cover the last 2 minutes of that, so
        // no two chats overlap in time. With 2,000 chats the oldest ends almost 14 days before
        // kNewest.
        const double last = kNewest - i * 600.0;
        // Ten ids are set aside per chat, of which three are used: chat 2 has 21, 22 and 23.
        std::vector<ArchiveMessage> messages = {
            text(i * 10 + 1, last - 120, "Oi, " + name, name),
            text(i * 10 + 2, last - 60, "Tudo bem?", "You", true),
            text(i * 10 + 3, last, "Mensagem " + std::to_string(i) + " da lista longa", name),
        };
        const std::string avatar = "avatars/crowd-" + std::to_string(i) + ".bmp";
        // The colour depends on i alone, so a chat has the same picture in lists of different
        // lengths. Red and green wrap at 256 (i = 7 gives red 259, stored as 3), while blue stays
        // between 51 and 200.
        testing::writeFile(root / "messages" / avatar, bitmap(16, 16, static_cast<std::uint8_t>(i * 37),
                                                              static_cast<std::uint8_t>(i * 11),
                                                              static_cast<std::uint8_t>(200 - i % 150)));
        chats.push_back(makeChat(jid, i + 1, name, group, std::move(messages), avatar));
    }
    ChatArchiveWriter::write(root, chats, TranscriptStyle::english());
}

// Texts in other scripts and shapes: right-to-left chats, a sender name without a break in it, chats named
// by an emoji, and messages whose search snippets are cut next to emoji or after characters that
// lower-casing lengthens.
void writeScripts(const fs::path& root) {
    const std::string sara = "שרה כהן";
    // Wider than the widest bubble even on a desktop screen.
    const std::string longSender =
        "Maximiliano_Bartholomeu_de_Albuquerque_e_Vasconcelos_Junior_Terceiro_do_Nome_"
        "da_Familia_Real_Portuguesa_e_Brasileira_do_Imperio";
    // Each of these emoji is a surrogate pair in UTF-16, so the run is 80 units long for 40
    // characters. A cut at an odd offset inside it would split a pair.
    std::string emojiRun;
    for (int i = 0; i < 40; ++i)
        emojiRun += "\U0001F600";
    // In JavaScript this letter lower-cases to an i plus a combining dot, two units for one. After
    // the 60 letters an offset found in lower-cased text is 60 units ahead of the same place in
    // the original.
    std::string dottedRun;
    for (int i = 0; i < 60; ++i)
        dottedRun += "\u0130";
    // Three emoji joined by two zero-width joiners show as one picture but take 8 UTF-16 units,
    // 240 for the run. Cutting between whole code points can still break a picture apart.
    std::string familyRun;
    for (int i = 0; i < 30; ++i)
        familyRun += "\U0001F469\u200D\U0001F469\u200D\U0001F467";

    std::vector<ArchiveChat> chats;
    // The chats are added from newest to oldest, from 120 to 880 seconds before kNewest, so a sort
    // by time keeps the order written here. This one mixes Hebrew with English replies, and
    // message 103 holds both, with a time of day in each line.
    chats.push_back(
        makeChat("972501234567@s.whatsapp.net", 1, sara, false,
                 {
                     text(101, kNewest - 300, "שלום, מה שלומך?", sara),
                     text(102, kNewest - 240, "Fine, and you?", "You", true),
                     text(103, kNewest - 180, "מצוין! נתראה מחר ב-10:30?\nOK, see you at 10:30.", sara),
                     text(104, kNewest - 120, "כן, בטח", "You", true),
                 }));
    chats.push_back(makeChat("966501234567@s.whatsapp.net", 2, "ليلى", false,
                             {text(201, kNewest - 400, "مرحبا، كيف حالك؟", "ليلى")}));
    // A right-to-left sender and message stand between left-to-right ones in the same group.
    chats.push_back(makeChat("120363000000000777@g.us", 3, "Nomes longos", true,
                             {
                                 text(301, kNewest - 500, "Oi, pessoal!", longSender),
                                 text(302, kNewest - 480, "שלום לכולם!", "דוד לוי"),
                                 text(303, kNewest - 460, "Oi!", "You", true),
                             }));
    // The first visible character of this name is five code points long, so taking a single code
    // point as an initial would show just part of it.
    chats.push_back(makeChat("120363000000000778@g.us", 4,
                             "\U0001F469\u200D\U0001F469\u200D\U0001F467 Fam\u00edlia", true,
                             {text(401, kNewest - 600, "Jantar \u00e0s 8", "M\u00e3e")}));
    // The flag is made of two regional indicator characters, which lose the flag when separated.
    chats.push_back(makeChat("5511900000005@s.whatsapp.net", 5, "\U0001F1E7\U0001F1F7 Brasil", false,
                             {text(501, kNewest - 700, "Bom dia", "Brasil")}));
    chats.push_back(makeChat("5511900000006@s.whatsapp.net", 6, "\U0001F600", false,
                             {text(601, kNewest - 800, "Smile", "Smile")}));
    // The searched words follow the runs built above, and "haystack" has one on both sides, so a
    // snippet around it is cut inside joined emoji at either end.
    chats.push_back(
        makeChat("5511900000007@s.whatsapp.net", 7, "Recortes", false,
                 {
                     text(701, kNewest - 900, emojiRun + " needle and some words after it", "Rita"),
                     text(702, kNewest - 890, dottedRun + " target and the words after it", "Rita"),
                     text(703, kNewest - 880, familyRun + " haystack " + familyRun, "Rita"),
                 }));
    ChatArchiveWriter::write(root, chats, TranscriptStyle::english());
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 stands for wrong usage and 1 for a failure while writing.
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <output folder>\n";
        return 2;
    }
    try {
        const fs::path out = argv[1];
        // Deletes the given folder with all its contents, so that nothing from an earlier run
        // remains. The argument must name a folder that may be lost.
        fs::remove_all(out);
        writeEnglish(out / "en");
        const fs::path pt = out / "pt";
        // The same root goes to both calls, because portugueseChats() places the photo that the
        // archive's paths refer to.
        ChatArchiveWriter::write(pt, portugueseChats(pt), TranscriptStyle::brazilianPortuguese());
        const fs::path underscore = out / "pt_BR";
        // The same chats under a style built by hand, whose language tag is written with an
        // underscore.
        ChatArchiveWriter::write(underscore, portugueseChats(underscore),
                                 TranscriptStyle{"Voc\u00ea", "Desconhecido", "pt_BR"});
        writeHostile(out / "hostile");
        // Archives without a single chat, one in each of two languages.
        ChatArchiveWriter::write(out / "empty", {}, TranscriptStyle::english());
        ChatArchiveWriter::write(out / "empty-pt", {}, TranscriptStyle::brazilianPortuguese());
        writeBroken(out / "broken");
        writeLarge(out / "large");
        writeDaily(out / "daily");
        writeCrowd(out / "crowd", 2000);
        // Since a chat depends on its index and not on `count`, these 50 equal the first 50 of the
        // call above.
        writeCrowd(out / "crowd-50", 50);
        writeScripts(out / "scripts");
    } catch (const std::exception& error) {
        // The first exception ends the run: archives finished before it stay on disk, and the
        // later ones are not written.
        std::cerr << "writing the archives failed: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
