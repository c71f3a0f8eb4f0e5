/*
 * Sends one HTTP request per call and blocks until the reply, an error or a raised abort flag.
 * send() takes the function table from curlLibrary(), sets up a fresh handle and hands it to
 * perform(); during the transfer curl calls onBody and onHeader, which fill a Transfer on send()'s
 * stack. Nothing but the table is shared between calls. Failures come back as error codes, while
 * an HTTP status such as 404 is an ordinary response.
 */
#include "core/platform/HttpClient.h"
#include "common/Text.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <type_traits>

namespace varnel {

bool isHttpAddress(std::string_view address) {
    if (!address.starts_with("http://") && !address.starts_with("https://")) return false;
    return std::none_of(address.begin(), address.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; });
}

namespace {

// libcurl is loaded at the first transfer, not with the program: with the libraries it
// brings (about twenty) it costs every start, and no transfer is needed before the window
// shows. A machine without it gets a transport error per request instead of no Varnel.
struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    // Why it could not be loaded; empty once it is.
    std::string failure;
};

Curl loadCurl() {
    Curl curl;
    // RTLD_NOW resolves the library's own symbols here, so a broken install fails at this point
    // and not in the middle of a transfer. The library is never closed, which keeps the pointers
    // below valid.
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        curl.failure = std::string("libcurl could not be loaded: ") + (why != nullptr ? why : "not found");
        return curl;
    }
    auto bind = [&](const char* name, auto& function) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        // Keeps the first missing name only; one is enough to make every send() fail.
        if (function == nullptr && curl.failure.empty()) curl.failure = std::string("libcurl lacks ") + name;
    };
    bind("curl_global_init", curl.globalInit);
    bind("curl_easy_init", curl.easyInit);
    bind("curl_easy_cleanup", curl.easyCleanup);
    bind("curl_easy_setopt", curl.easySetopt);
    bind("curl_easy_perform", curl.easyPerform);
    bind("curl_easy_getinfo", curl.easyGetinfo);
    bind("curl_easy_strerror", curl.easyStrerror);
    bind("curl_slist_append", curl.slistAppend);
    bind("curl_slist_free_all", curl.slistFreeAll);
    bind("curl_multi_init", curl.multiInit);
    bind("curl_multi_cleanup", curl.multiCleanup);
    bind("curl_multi_add_handle", curl.multiAddHandle);
    bind("curl_multi_remove_handle", curl.multiRemoveHandle);
    bind("curl_multi_perform", curl.multiPerform);
    bind("curl_multi_poll", curl.multiPoll);
    bind("curl_multi_info_read", curl.multiInfoRead);
    if (curl.failure.empty()) curl.globalInit(CURL_GLOBAL_DEFAULT);
    return curl;
}

// Loaded and set up once per process, by the first transfer.
const Curl& curlLibrary() {
    // The language makes threads arriving together wait for one load. A failure is kept as well:
    // it is not tried again in this process.
    static const Curl curl = loadCurl();
    return curl;
}

struct Transfer {
    HttpResponse response;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // Checked before the append, so the body never grows past the limit: with a limit of 10 and 8
    // bytes held, 4 more are refused, while 2 more still fit.
    if (transfer->response.body.size() + bytes > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    transfer->response.body.append(data, bytes);
    return bytes;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    auto colon = line.find(':');
    // Lines without a colon, such as the blank line that ends the headers, are passed over.
    if (colon != std::string_view::npos) {
        // Names are stored in lower case, so lookups must use lower case too. A repeated header
        // keeps its last value.
        std::string name = tessik::asciiLowercased(line.substr(0, colon));
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        transfer->response.headers[name] = std::string(value);
    }
    // Any other count would make curl end the transfer with an error.
    return size * count;
}

// Runs the transfer in steps of at most 100 ms, so a raised `abort` ends it promptly.
CURLcode perform(const Curl& curl, CURL* handle, const std::atomic<bool>* abort, bool& cancelled) {
    // Without a flag to watch, curl's own blocking call does the whole job.
    if (abort == nullptr) return curl.easyPerform(handle);
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl.multiInit(), curl.multiCleanup);
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl.multiAddHandle(multi.get(), handle);
    CURLcode code = CURLE_OK;
    for (int running = 1; running > 0;) {
        // Looked at before each step, so a flag raised beforehand ends the request before anything
        // is sent.
        if (abort->load()) {
            cancelled = true;
            break;
        }
        if (curl.multiPerform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_SEND_ERROR;
            break;
        }
        // Returns early when a socket is ready; 100 ms is only the longest wait before the flag is
        // looked at again.
        if (running > 0) curl.multiPoll(multi.get(), nullptr, 0, 100, nullptr);
    }
    int queued = 0;
    // The result of multiPerform speaks of the multi handle only; how the transfer itself ended is
    // found in this queue. A cancelled transfer can leave `code` at CURLE_OK, which is why
    // `cancelled` is reported separately.
    while (CURLMsg* message = curl.multiInfoRead(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) code = message->data.result;
    }
    // The handle must leave the multi handle before either is cleaned up: `multi` goes at this
    // return, the easy handle when send() ends.
    curl.multiRemoveHandle(multi.get(), handle);
    return code;
}

}  // namespace

tessik::Result<HttpResponse> CurlHttpClient::send(const HttpRequest& request) {
    const Curl& curl = curlLibrary();
    if (!curl.failure.empty()) return tessik::Error{"unavailable", curl.failure};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> transferHandle(curl.easyInit(), curl.easyCleanup);
    if (!transferHandle) return tessik::Error{"transport", "could not start an HTTP transfer"};
    Transfer transfer;
    transfer.maxBytes = request.maxResponseBytes;

    curl_slist* headerList = nullptr;
    // curl copies the text, so the temporary string may go at once. With no headers the list stays
    // null.
    for (const auto& [name, value] : request.headers) headerList = curl.slistAppend(headerList, (name + ": " + value).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(headerList, curl.slistFreeAll);

    CURL* handle = transferHandle.get();
    curl.easySetopt(handle, CURLOPT_URL, request.url.c_str());
    curl.easySetopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, which would not suit a program with several
    // threads.
    curl.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl.easySetopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // A POST or PUT without a body still goes this way, to be sent with a length of 0.
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        // curl keeps this pointer without copying, so `request` must stay unchanged until
        // perform() returns. The explicit size lets a body contain zero bytes.
        curl.easySetopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl.easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl.easySetopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl.easySetopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl.easySetopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl.easySetopt(handle, CURLOPT_HEADERDATA, &transfer);

    bool cancelled = false;
    CURLcode code = perform(curl, handle, request.abort, cancelled);
    // The order matters: a cancelled transfer may carry CURLE_OK, and one stopped by onBody
    // carries a write error that would otherwise be reported as "transport".
    if (cancelled) return tessik::Error{"cancelled", "the request was cancelled"};
    if (transfer.tooLarge) return tessik::Error{"too-large", "reply larger than " + std::to_string(request.maxResponseBytes) + " bytes"};
    if (code == CURLE_OPERATION_TIMEDOUT) return tessik::Error{"timeout", curl.easyStrerror(code)};
    if (code != CURLE_OK) return tessik::Error{"transport", curl.easyStrerror(code)};
    curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    return std::move(transfer.response);
}

}  // namespace varnel
