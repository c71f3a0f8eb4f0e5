// Encoding and decoding speed of the envelopes that dominate the link: one captured
// request with a 4 KiB body, a full sync holding 500 of them, and a hostile record of
// 160,000 members (decoding must stay linear in the input); the JSON reader at its value
// limit and past it; and cutting a long text.

#include "common/Characters.h"
#include "companion/CompanionMessage.h"
#include "companion/models/FullSyncPayload.h"

#include <benchmark/benchmark.h>

namespace tessik::companion {
namespace {

TransferableNetworkRequest sampleRequest(std::size_t bodySize) {
    TransferableNetworkRequest request;
    request.id = Uuid::random();
    request.timestamp = Date::now();
    request.url = "http://127.0.0.1:8080/api/products?page=2";
    request.host = "127.0.0.1";
    request.path = "/api/products";
    request.method = "GET";
    request.requestHeaders = {{"Accept", "application/json"}, {"User-Agent", "SampleApp/1.0"}};
    request.statusCode = 200;
    request.responseHeaders = {{"Content-Type", "application/json"}, {"Content-Length", std::to_string(bodySize)}};
    std::string body;
    while (body.size() < bodySize) body += R"({"id":12,"name":"Lamp","price":19.99},)";
    body.resize(bodySize);
    request.responseBody = bytesFromString(body);
    request.duration = 0.042;
    request.mimeType = "application/json";
    request.screenName = "ProductListViewController";
    request.source = "URLSession";
    return request;
}

ProbeFullSyncPayload sampleSync() {
    ProbeFullSyncPayload sync;
    for (int i = 0; i < 500; ++i) sync.httpRequests.push_back(sampleRequest(4096));
    sync.qaState.buildNumber = "1";
    sync.currentScreen = "ProductListViewController";
    sync.deviceName = "iPhone 15";
    sync.appName = "SampleApp";
    sync.appVersion = "1.0";
    return sync;
}

template <typename Record>
std::string encodedEnvelope(CompanionMessageType type, const Record& record) {
    return *CompanionMessage::make(type, record)->encode(KindSet::Probe);
}

void encodeEnvelope(benchmark::State& state, CompanionMessageType type, const auto& record) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = CompanionMessage::make(type, record)->encode(KindSet::Probe);
        bytes += text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Decoding as the MCP server does it: the envelope, then the payload record.
template <typename Record>
void decodeEnvelope(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto message = CompanionMessage::decode(text, KindSet::Shared);
        auto record = message->decodePayload<Record>();
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_EncodeHttpRequestEvent(benchmark::State& state) {
    encodeEnvelope(state, CompanionMessageType::eventHttpRequest, sampleRequest(4096));
}
BENCHMARK(BM_EncodeHttpRequestEvent);

void BM_DecodeHttpRequestEvent(benchmark::State& state) {
    decodeEnvelope<TransferableNetworkRequest>(state,
                                               encodedEnvelope(CompanionMessageType::eventHttpRequest, sampleRequest(4096)));
}
BENCHMARK(BM_DecodeHttpRequestEvent);

void BM_EncodeFullSync500(benchmark::State& state) {
    encodeEnvelope(state, CompanionMessageType::syncFull, sampleSync());
}
BENCHMARK(BM_EncodeFullSync500)->Unit(benchmark::kMillisecond);

void BM_DecodeFullSync500(benchmark::State& state) {
    decodeEnvelope<ProbeFullSyncPayload>(state, encodedEnvelope(CompanionMessageType::syncFull, sampleSync()));
}
BENCHMARK(BM_DecodeFullSync500)->Unit(benchmark::kMillisecond);

// A captured request padded with 160,000 unknown members (about 2.4 MB of payload).
std::string wideRequestPayload() {
    std::string text = *json::encodeText(sampleRequest(16));
    text.pop_back();
    for (int i = 0; i < 160000; ++i) text += ",\"k" + std::to_string(i) + "\":1";
    text += '}';
    return text;
}

void BM_DecodeWideRecord160k(benchmark::State& state) {
    auto message = CompanionMessage{CompanionMessageType::eventHttpRequest, bytesFromString(wideRequestPayload()),
                                    Date::now(), std::nullopt};
    decodeEnvelope<TransferableNetworkRequest>(state, *message.encode(KindSet::Probe));
}
BENCHMARK(BM_DecodeWideRecord160k)->Unit(benchmark::kMillisecond);

// Reading a 40 MB string under 500 levels of 21 members each: linear (the old builder
// copied the string at every level as each member list grew: 158 s).
void BM_ParseBigStringUnderDeepWideLevels(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += R"({"next":)";
    text += R"({"big":")" + std::string(40'000'000, 'x') + R"("})";
    for (int i = 0; i < 500; ++i) {
        for (int k = 0; k < 20; ++k) text += ",\"k" + std::to_string(k) + "\":1";
        text += '}';
    }
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
}
BENCHMARK(BM_ParseBigStringUnderDeepWideLevels)->Unit(benchmark::kMillisecond);

// How many values the largest full sync holds: both stores at their caps (500 requests
// with a dozen headers each way, 500 log lines), 300 user defaults and 50 keychain items.
void BM_ValuesOfAFullStoresSync(benchmark::State& state) {
    auto sync = sampleSync();
    for (auto& request : sync.httpRequests) {
        for (int i = 0; i < 12; ++i) {
            request.requestHeaders["X-Request-" + std::to_string(i)] = "value";
            request.responseHeaders["X-Response-" + std::to_string(i)] = "value";
        }
    }
    for (int i = 0; i < 500; ++i) {
        sync.logEntries.push_back({Uuid::random(), Date::now(), "INFO", "network", "Loaded page 2 of products",
                                   "ProductList.swift", 42, "ProductListViewController"});
    }
    for (int i = 0; i < 300; ++i) {
        auto key = "setting." + std::to_string(i);
        sync.userDefaultsEntries.push_back({key, key, "true", "Bool"});
    }
    for (int i = 0; i < 50; ++i) {
        TransferableKeychainEntry entry;
        entry.id = entry.account = "account" + std::to_string(i);
        entry.itemClass = "genp";
        entry.service = "com.example.shop";
        sync.keychainEntries.push_back(entry);
    }
    auto text = *json::encodeText(sync);
    std::size_t values = 0;
    for (auto _ : state) {
        auto tree = json::parse(text);
        values = 0;
        auto count = [&](const json::Json& value, auto& self) -> void {
            ++values;
            for (const auto& child : value) {
                if (value.is_structured()) self(child, self);
            }
        };
        count(*tree, count);
    }
    state.counters["values"] = static_cast<double>(values);
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ValuesOfAFullStoresSync)->Unit(benchmark::kMillisecond);

// `{"k0":0,"k1":0,...}` holding `values` values in all.
std::string wideObjectOfValues(std::size_t values) {
    std::string text = "{";
    for (std::size_t i = 0; i + 1 < values; ++i) text += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":0";
    return text + "}";
}

// The largest tree any reader builds by default: a wide object of as many values as allowed.
void BM_ParseWideObjectAtTheValueLimit(benchmark::State& state) {
    auto text = wideObjectOfValues(json::kMaxDocumentValues);
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseWideObjectAtTheValueLimit)->Unit(benchmark::kMillisecond);

// The 48 MB wide object a reader's line can hold (4.5 M members), refused at the limit.
void BM_RefuseWideObjectOf48MB(benchmark::State& state) {
    auto text = wideObjectOfValues(4'500'000);
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RefuseWideObjectOf48MB)->Unit(benchmark::kMillisecond);

// Cutting a 20 MB text to its first or last 3,000 characters (a captured body shown cut).
const std::string& twentyMegabytes() {
    static const std::string text = [] {
        std::string made;
        while (made.size() < 20'000'000) made += "caf\u00e9 \U0001F600 line of text, ";
        return made;
    }();
    return text;
}

void BM_FirstCharactersOf20MB(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(firstCharacters(twentyMegabytes(), 3000));
}
BENCHMARK(BM_FirstCharactersOf20MB)->Unit(benchmark::kMicrosecond);

void BM_LastCharactersOf20MB(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lastCharacters(twentyMegabytes(), 3000));
}
BENCHMARK(BM_LastCharactersOf20MB)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessik::companion
