// Converts generated answers of 1,000 to 100,000 duty-status events and compares each with the in-place
// parse of the same text that the converter itself performs (the text joined, then parsed with the same
// options). Reports events per second and the peak heap above the starting point, counted by a global
// allocator hook (operator new, which pugixml's allocations go through too), and prints the ratios of the goals.
// Both sides run under the same allocator conditions: the heap keeps freed memory instead of handing it
// back to the system after each iteration, which would charge the page faults of a fresh heap to
// whichever side frees the most at once.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "hos/DorvelQuarrowToVantrellXml.h"
#include "platform/data/DBClient.h"

namespace {

size_t GLive = 0;
size_t GPeak = 0;

// Both kept out of line: inlined into the replaced operators, the compiler would see std::free release
// memory that came from operator new and warn about a mismatched pair.
[[gnu::noinline]] void* CountedAlloc(size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p) {
        GLive += malloc_usable_size(p);
        if (GLive > GPeak) GPeak = GLive;
    }
    return p;
}

[[gnu::noinline]] void CountedFree(void* p) {
    if (p) {
        GLive -= malloc_usable_size(p);
        std::free(p);
    }
}

// Peak heap in bytes of one call above what was live before it.
template <class F>
size_t PeakOf(F&& work) {
    const size_t base = GLive;
    GPeak = GLive;
    work();
    return GPeak - base;
}

const char* const Statuses[] = {"OFF", "SB", "D", "ON"};
const char* const Places[] = {"12 mi NE of Springfield, IL", "Rest area I-55 mile 94", "Joliet yard",
                              "3 mi S of Bloomington &amp; Normal, IL"};

// One driver's answer as the service sends it: one string per event, events not in time order.
ArrayOfString MakeAnswer(int EventCount, size_t& textSize) {
    ArrayOfString parts;
    parts.reserve(static_cast<size_t>(EventCount) + 2);
    parts.push_back("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DutyStatus>\n");
    unsigned seed = 12345;
    for (int i = 0; i < EventCount; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int minute = static_cast<int>((seed >> 8) % (60 * 24 * 28));
        char stamp[128];
        std::snprintf(stamp, sizeof stamp, "<EventDate>2016-07-%02d</EventDate><EventTime>%02d:%02d:%02d</EventTime>",
                      1 + minute / (60 * 24), minute / 60 % 24, minute % 60, i % 60);
        std::string row = "  <Event><DriverId>D1001</DriverId>";
        row += stamp;
        row += "<EventStatusCode>";
        row += Statuses[i % 4];
        row += "</EventStatusCode><LocationName>";
        row += Places[(seed >> 4) % 4];
        row += "</LocationName><TotalVehicleMiles>";
        row += std::to_string(100000 + i);
        row += "</TotalVehicleMiles>";
        if (i % 4 == 0) row += "<EventLatitude>41.5250</EventLatitude><EventLongitude>-88.0817</EventLongitude>";
        row += "</Event>\n";
        parts.push_back(std::move(row));
    }
    parts.push_back("</DutyStatus>\n");
    textSize = 0;
    for (const std::string& part : parts) textSize += part.size();
    return parts;
}

const ArrayOfString& Answer(int events, size_t& textSize) {
    static std::map<int, std::pair<ArrayOfString, size_t>> answers;
    auto it = answers.find(events);
    if (it == answers.end()) {
        size_t size = 0;
        ArrayOfString answer = MakeAnswer(events, size);
        it = answers.emplace(events, std::make_pair(std::move(answer), size)).first;
    }
    textSize = it->second.second;
    return it->second.first;
}

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void SetCounters(benchmark::State& state, size_t textSize, size_t peak) {
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["text_MB"] = static_cast<double>(textSize) / 1e6;
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_text"] = static_cast<double>(peak) / static_cast<double>(textSize);
    state.counters["maxrss_MB"] = static_cast<double>(MaxRssKb()) / 1024.0;
}

// The anchor: what the converter does before its own work starts, the answer joined into one text
// and parsed in place with the converter's options.
void BM_InPlaceParse(benchmark::State& state) {
    size_t textSize = 0;
    const ArrayOfString& parts = Answer(static_cast<int>(state.range(0)), textSize);
    size_t peak = 0;
    for (auto _ : state) {
        peak = PeakOf([&] {
            std::string text;
            text.reserve(textSize);
            for (const std::string& part : parts) text += part;
            pugi::xml_document doc;
            const pugi::xml_parse_result parsed = doc.load_buffer_inplace(
                text.data(), text.size(), pugi::parse_default | pugi::parse_embed_pcdata, pugi::encoding_utf8);
            if (!parsed) state.SkipWithError(parsed.description());
            benchmark::DoNotOptimize(doc.first_child());
        });
    }
    SetCounters(state, textSize, peak);
}

void BM_Convert(benchmark::State& state) {
    size_t textSize = 0;
    const ArrayOfString& parts = Answer(static_cast<int>(state.range(0)), textSize);
    size_t peak = 0;
    size_t resultSize = 0;
    for (auto _ : state) {
        peak = PeakOf([&] {
            TDorvelQuarrowToVantrellXml converter(nullptr);
            const std::string result = converter.Convert(parts);
            resultSize = result.size();
            benchmark::DoNotOptimize(result.data());
        });
    }
    SetCounters(state, textSize, peak);
    state.counters["result_MB"] = static_cast<double>(resultSize) / 1e6;
}

// The working table's share of a conversion: the same rows appended field by field, put in index order
// and read back, without any XML.
void BM_WorkingTable(benchmark::State& state) {
    const int EventCount = static_cast<int>(state.range(0));
    size_t textSize = 0;
    Answer(EventCount, textSize);
    const char* const names[] = {"DriverId",  "EventTimestamp", "EventStatusCode", "Location", "Latitude",
                                 "Longitude", "Odometer",       "Remarks1",        "Remarks2"};
    const int widths[] = {11, 40, 5, 255, 30, 30, 10, 255, 255};
    std::vector<std::string> stamps;
    unsigned seed = 12345;
    for (int i = 0; i < EventCount; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int minute = static_cast<int>((seed >> 8) % (60 * 24 * 28));
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2016-07-%02d %02d:%02d:%02d", 1 + minute / (60 * 24), minute / 60 % 24,
                      minute % 60, i % 60);
        stamps.emplace_back(stamp);
    }
    size_t peak = 0;
    for (auto _ : state) {
        peak = PeakOf([&] {
            data::TClientDataSet table;
            for (int i = 0; i < 9; ++i) table.GetFieldDefs().Add(names[i], data::ftString, widths[i]);
            table.CreateDataSet();
            table.AddIndex("byDriverDate", "DriverId; EventTimestamp", data::ixCaseInsensitive);
            table.SetIndexName("byDriverDate");
            data::TField* fields[9];
            for (int i = 0; i < 9; ++i) fields[i] = &table.FieldByName(names[i]);
            for (int i = 0; i < EventCount; ++i) {
                table.Append();
                fields[0]->SetAsString("D1001");
                fields[1]->SetAsString(stamps[static_cast<size_t>(i)]);
                fields[2]->SetAsString(Statuses[i % 4]);
                fields[3]->SetAsString(Places[i % 4]);
                fields[6]->SetAsString(std::to_string(100000 + i));
                table.Post();
            }
            size_t read = 0;
            for (table.First(); !table.GetEof(); table.Next())
                for (data::TField* field : fields)
                    read += field->GetValue().IsString() ? field->GetValue().StringRef().size() : 0;
            benchmark::DoNotOptimize(read);
        });
    }
    SetCounters(state, textSize, peak);
}

}  // namespace

void* operator new(size_t size) {
    if (void* p = CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

BENCHMARK(BM_InPlaceParse)->Arg(50)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Convert)->Arg(50)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WorkingTable)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    // Freed memory stays in the heap for both sides alike (see the top of the file).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    return RunWithRatios(
        argc, argv,
        {{{"BM_Convert/1000", "BM_InPlaceParse/1000"}, 5.0}, {{"BM_Convert/100000", "BM_InPlaceParse/100000"}, 6.0}});
}
