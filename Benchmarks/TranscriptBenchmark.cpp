// The HTML page and the text transcript of 200 chats of 500 messages each (100,000 messages), against a
// bare baseline that renders the same rows with their date texts worked out beforehand: what is left of
// the writer's time once formatting dates costs nothing.
//
// - BM_Render/spacing:S: both transcripts of every chat, the messages of a chat S seconds apart
//   (2000 is the sample backup's spread, 30 a busy chat).
// - BM_RenderViews/spacing:S: both transcripts of every chat rendered from message views (what an export
//   hands over), for the same rows.
// - BM_PrecomputedDates/spacing:S: the same rows and layout with the day, time and stamp texts given.
//
//   TranscriptBenchmark

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Archive/MessageView.hpp"
#include "Archive/TranscriptWriter.hpp"
#include "MeasuringReporter.hpp"
#include "Model/TranscriptStyle.hpp"
#include "Support/DateFormatter.hpp"
#include "Support/Html.hpp"

using namespace corvale;
using Line = TranscriptWriter::Line;

namespace {

constexpr int kChats = 200;
constexpr int kMessagesPerChat = 500;
constexpr const char* kZone = "Europe/Berlin";
constexpr const char* kLocale = "en_US";

struct Chat {
    std::string name;
    std::vector<Line> lines;
    // The same rows as records and views of them.
    std::vector<MessageRecord> records;
    std::vector<std::string> paths;
    std::vector<MessageView> views;
    // The date texts of each line, for the baseline.
    std::vector<std::string> days, times, stamps;
};

std::vector<Chat> makeChats(int spacing) {
    using Style = DateFormatter::Style;
    const DateFormatter day = DateFormatter::styles(Style::full, Style::none, kZone, kLocale);
    const DateFormatter time = DateFormatter::styles(Style::none, Style::medium, kZone, kLocale);
    const DateFormatter stamp = DateFormatter::pattern("yyyy-MM-dd HH:mm:ss", kZone, kLocale);
    std::vector<Chat> chats(kChats);
    for (int c = 0; c < kChats; ++c) {
        Chat& chat = chats[static_cast<std::size_t>(c)];
        chat.name = "Chat " + std::to_string(c);
        double at = 1'600'000'000.0 + c * 977.0;
        for (int m = 0; m < kMessagesPerChat; ++m) {
            at += spacing / 2 + (m * 7919 + c * 31) % spacing;
            const bool fromMe = m % 3 == 0;
            Line line{Date{at},
                      fromMe ? "You" : "Contact " + std::to_string(c),
                      "Message number " + std::to_string(m) + " & some <text>",
                      std::nullopt,
                      std::nullopt,
                      fromMe};
            if (m % 20 == 0) {
                line.mediaFileName = "IMG-" + std::to_string(m) + ".jpg";
                line.mediaKind = MediaKind::photos;
            }
            chat.days.push_back(day.format(*line.date));
            chat.times.push_back(time.format(*line.date));
            chat.stamps.push_back(stamp.format(*line.date));
            chat.lines.push_back(std::move(line));
        }
        chat.records.reserve(chat.lines.size());
        chat.paths.reserve(chat.lines.size());
        for (const Line& line : chat.lines) {
            MessageRecord& record = chat.records.emplace_back();
            record.date = line.date;
            record.text = line.text;
            record.isFromMe = line.isFromMe;
            MessageView view{&record, &line.sender};
            if (line.mediaFileName) {
                record.mediaLocalPath = "Media/x/a/b/" + *line.mediaFileName;
                view.kind = *line.mediaKind;
                view.exportedPath = &chat.paths.emplace_back(chat.name + "/" + *line.mediaFileName);
                view.exported = true;
            }
            chat.views.push_back(view);
        }
    }
    return chats;
}

const std::vector<Chat>& chatsFor(int spacing) {
    // The first call builds both sets, whichever spacing it asks for. Both benchmarks call this
    // ahead of their timed loop, so the building is not measured.
    static const std::vector<Chat> wide = makeChats(2000), busy = makeChats(30);
    return spacing == 2000 ? wide : busy;
}

void BM_Render(benchmark::State& state) {
    const auto& chats = chatsFor(static_cast<int>(state.range(0)));
    const TranscriptStyle& style = TranscriptStyle::english();
    for (auto _ : state) {
        // Adding up the sizes gives the rendered strings a use that the compiler cannot drop.
        std::size_t bytes = 0;
        for (const Chat& chat : chats) {
            bytes += TranscriptWriter::renderHTML(chat.name, chat.lines, style, kZone, kLocale).size();
            bytes += TranscriptWriter::renderText(chat.name, chat.lines, kZone, kLocale).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_RenderViews(benchmark::State& state) {
    const auto& chats = chatsFor(static_cast<int>(state.range(0)));
    const TranscriptStyle& style = TranscriptStyle::english();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const Chat& chat : chats) {
            bytes += TranscriptWriter::renderViewsHTML(chat.name, chat.views, style, kZone, kLocale).size();
            bytes += TranscriptWriter::renderViewsText(chat.name, chat.views, kZone, kLocale).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// Writes only the message markup, without a page head or the chat's name. Sender, date, text and
// file name go through the same escaping helper, so that cost stays in the baseline.
std::string baselineHTML(const Chat& chat) {
    std::string body, lastDay;
    for (std::size_t i = 0; i < chat.lines.size(); ++i) {
        const Line& line = chat.lines[i];
        // A heading appears only where the day text changes. lastDay starts empty, so the first
        // message gets one too.
        if (chat.days[i] != lastDay) {
            body += "<div class=\"day\">";
            Html::appendEscaped(body, chat.days[i]);
            body += "</div>\n";
            lastDay = chat.days[i];
        }
        body += line.isFromMe ? "<article class=\"msg me\">" : "<article class=\"msg\">";
        body += "<div class=\"meta\">";
        Html::appendEscaped(body, line.sender);
        body += " \u00B7 ";
        Html::appendEscaped(body, chat.times[i]);
        body += "</div><div class=\"bubble\"><p>";
        // The text is read without a check because makeChats fills it for each line.
        Html::appendEscaped(body, *line.text);
        body += "</p>";
        if (line.mediaFileName) {
            body += "<p><img src=\"";
            Html::appendEscaped(body, *line.mediaFileName);
            body += "\"></p>";
        }
        body += "</div></article>\n";
    }
    return body;
}

// Nothing is escaped here, so "& some <text>" is copied as it stands.
std::string baselineText(const Chat& chat) {
    std::string out = "=== " + chat.name + " ===\n";
    for (std::size_t i = 0; i < chat.lines.size(); ++i) {
        const Line& line = chat.lines[i];
        out += '[';
        out += chat.stamps[i];
        out += "] ";
        out += line.sender;
        out += ": ";
        out += *line.text;
        if (line.mediaFileName) {
            out += " [";
            out += *line.mediaFileName;
            out += ']';
        }
        out += '\n';
    }
    return out;
}

void BM_PrecomputedDates(benchmark::State& state) {
    const auto& chats = chatsFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const Chat& chat : chats)
            bytes += baselineHTML(chat).size() + baselineText(chat).size();
        benchmark::DoNotOptimize(bytes);
    }
}

// Shared by both benchmarks so that their argument strings match, which printSummary needs to pair
// them.
void variants(benchmark::internal::Benchmark* b) {
    b->ArgName("spacing")->Arg(2000)->Arg(30)->Unit(benchmark::kMillisecond)->Repetitions(5);
    b->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Render)->Apply(variants);
BENCHMARK(BM_RenderViews)->Apply(variants);
BENCHMARK(BM_PrecomputedDates)->Apply(variants);

void printSummary(const benchmarks::MeasuringReporter& reporter) {
    for (const std::string& args : reporter.argsOf("BM_Render")) {
        const auto render = reporter.time("BM_Render", args);
        const auto baseline = reporter.time("BM_PrecomputedDates", args);
        const auto views = reporter.time("BM_RenderViews", args);
        if (render && baseline && *baseline > 0)
            std::printf("%s: render %.1f ms, precomputed dates %.1f ms, ratio %.2fx (target at most 2x)\n",
                        args.c_str(), *render, *baseline, *render / *baseline);
        if (views && baseline && *baseline > 0)
            std::printf("%s: render from views %.1f ms, ratio %.2fx\n", args.c_str(), *views,
                        *views / *baseline);
    }
}

} // namespace

int main(int argc, char** argv) {
    return benchmarks::runBenchmarks(argc, argv, printSummary, benchmarks::Order::interleaved);
}
