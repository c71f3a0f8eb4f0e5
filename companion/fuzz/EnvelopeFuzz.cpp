// The envelope and every record a payload can carry. The first byte picks the reader
// (0: the envelope); the rest is the text. Whatever decodes must encode, and what is
// written must read back.

#include "companion/CompanionMessage.h"
#include "companion/models/Commands.h"
#include "companion/models/FlowRecords.h"
#include "companion/models/FullSyncPayload.h"
#include "companion/models/NetworkRecords.h"
#include "companion/models/ProbeCommands.h"
#include "companion/models/ProbeResponses.h"
#include "companion/models/QARecords.h"
#include "companion/models/RuleRecords.h"
#include "companion/models/StorageRecords.h"
#include "companion/models/WebSocketRecords.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tessik;
using namespace tessik::companion;

namespace {

// Text that does not decode is an ordinary outcome and is passed over. A record that decodes but
// cannot be written, or whose written form is refused, aborts, which the fuzzer reports as a
// crash. The second read is checked only for success; the two records are not compared.
template <typename Record>
void readWriteRead(std::string_view text) {
    auto record = json::decodeText<Record>(text);
    if (!record) return;
    auto written = json::encodeText(*record);
    if (!written || !json::decodeText<Record>(*written)) std::abort();
}

void readEnvelope(std::string_view text) {
    // The same text is tried under both kind sets, and a message is written and read again under
    // the set that accepted it.
    for (auto set : {KindSet::Shared, KindSet::Probe}) {
        auto message = CompanionMessage::decode(text, set);
        if (!message) continue;
        auto written = message->encode(set);
        if (!written || !CompanionMessage::decode(*written, set)) std::abort();
    }
    readWriteRead<RawCompanionMessage>(text);
}

template <typename... Records>
struct Readers {
    // One more than the records, because number 0 is the envelope.
    static constexpr std::size_t count = sizeof...(Records) + 1;
    static void read(std::size_t which, std::string_view text) {
        if (which == 0) return readEnvelope(text);
        // The comma fold runs left to right and index rises at each type, so exactly one matches:
        // with which at 2, the second record in the list is read. Reordering the list therefore
        // changes what a saved input exercises.
        std::size_t index = 1;
        ((index++ == which ? readWriteRead<Records>(text) : void()), ...);
    }
};

using AllReaders = Readers<
    // Commands of both ends.
    SwitchEnvironmentCommand, ClearStoreCommand, ToggleRuleCommand, ReplayRequestCommand, FireDeepLinkCommand,
    MarkQACommand, FetchBodyCommand, FindCommand, AddMockCmd, AddInterceptCmd, RemoveCmd, GetConsoleCmd, TapCommand,
    SwipeCommand, TypeTextCommand, OverlayCommand,
    // Replies.
    FindResponse, ScreenTextResponse, ScreenHTMLResponse, ScreenshotResponse, SnapshotResponse, PerfSnapshotResponse,
    AccessibilityAuditResponse, WebViewConsoleResponse, InputResult,
    // Events and what the syncs hold.
    TransferableNetworkRequest, TransferableLogEntry, TransferableWSConnection, TransferableWSFrame,
    TransferableEnvironmentState, TransferableRulesState, std::vector<TransferableQAResult>,
    std::vector<TransferableUserDefaultsEntry>, std::vector<TransferableKeychainEntry>, TessikFlow,
    ProbeFullSyncPayload, FullSyncPayload,
    // The greeting, read from whoever connects or listens.
    HelloChallenge, HelloCommand, HelloReply>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is no reader to pick, and size - 1 below would wrap round.
    if (size == 0) return 0;
    // With 40 records count is 41, so byte 41 picks the envelope again and byte 43 picks reader 2.
    // A one-byte input hands its reader an empty text.
    AllReaders::read(data[0] % AllReaders::count, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
