/*
 * Bridges a page's scripts to C++ through a Duktape heap owned by each context. The constructor
 * builds the global objects, `run` evaluates source against them, and the static functions that
 * scripts call find their way back to the C++ object through a pointer in the heap's stash. Work
 * on the value stack is balanced: what a step pushes, it also pops.
 */
#include "web/ScriptContext.h"

#include <duktape.h>

#include <cstdio>
#include <cstdlib>

namespace simkit::web {
namespace {

// Hidden properties (Duktape keeps keys starting with 0xFF out of script's reach).
constexpr char kSelfKey[] = "\xFF" "simkitContext";
constexpr char kHandlerNameKey[] = "\xFF" "handlerName";

// The position doubles as the function's magic number: `warn` is registered with 2, and `console`
// uses that 2 to look the name up again.
constexpr const char* kConsoleLevels[] = {"log", "info", "warn", "error", "debug"};

void fatal(void*, const char* message)
{
    std::fprintf(stderr, "simkit: page script engine failed: %s\n", message ? message : "");
    // Duktape requires that a fatal error handler does not return.
    std::abort();
}

}  // namespace

ScriptContext::ScriptContext(const std::string& href, const std::vector<std::string>& handlerNames, Callbacks callbacks)
    : context_(duk_create_heap(nullptr, nullptr, nullptr, nullptr, fatal))
    , callbacks_(std::move(callbacks))
{
    auto* ctx = context_;
    duk_push_global_stash(ctx);
    // The raw address is what `from` reads back, so the object must stay where it was built; the
    // deleted copy operations help ensure that.
    duk_push_pointer(ctx, this);
    duk_put_prop_string(ctx, -2, kSelfKey);
    duk_pop(ctx);

    duk_push_global_object(ctx);

    // The global object becomes its own `window` property, so a script can reach the same
    // variables either way.
    duk_push_global_object(ctx);
    duk_put_prop_string(ctx, -2, "window");

    duk_push_object(ctx);
    duk_push_string(ctx, href.c_str());
    duk_put_prop_string(ctx, -2, "href");
    duk_put_prop_string(ctx, -2, "location");

    duk_push_object(ctx);
    for (int level = 0; level < static_cast<int>(std::size(kConsoleLevels)); ++level) {
        duk_push_c_function(ctx, console, DUK_VARARGS);
        duk_set_magic(ctx, -1, level);
        duk_put_prop_string(ctx, -2, kConsoleLevels[level]);
    }
    duk_put_prop_string(ctx, -2, "console");

    duk_push_object(ctx);  // webkit
    duk_push_object(ctx);  // messageHandlers
    for (const auto& name : handlerNames) {
        duk_push_object(ctx);
        // With a fixed count of one, Duktape fills a missing argument with undefined, so index 0
        // can be read in any call.
        duk_push_c_function(ctx, postMessage, 1);
        duk_push_string(ctx, name.c_str());
        // The name is kept on the function itself, so the call still finds its handler after a
        // script stores `postMessage` in a variable.
        duk_put_prop_string(ctx, -2, kHandlerNameKey);
        duk_put_prop_string(ctx, -2, "postMessage");
        duk_put_prop_string(ctx, -2, name.c_str());
    }
    duk_put_prop_string(ctx, -2, "messageHandlers");
    duk_put_prop_string(ctx, -2, "webkit");

    duk_pop(ctx);  // global object
}

ScriptContext::~ScriptContext()
{
    duk_destroy_heap(context_);
}

std::optional<std::string> ScriptContext::run(const std::string& source)
{
    std::optional<std::string> error;
    // Evaluation leaves one value on the stack, the result or the error. The error text is copied
    // before the pop, since the heap owns it.
    if (duk_peval_lstring(context_, source.data(), source.size()) != 0)
        error = duk_safe_to_string(context_, -1);
    duk_pop(context_);
    return error;
}

ScriptContext& ScriptContext::from(duk_hthread* context)
{
    duk_push_global_stash(context);
    duk_get_prop_string(context, -1, kSelfKey);
    auto* self = static_cast<ScriptContext*>(duk_get_pointer(context, -1));
    duk_pop_2(context);
    return *self;
}

// One native function serves all levels. Arguments are turned to text and joined by spaces, so
// `console.log("a", 1)` reports "a 1".
int ScriptContext::console(duk_hthread* context)
{
    std::string text;
    duk_idx_t count = duk_get_top(context);
    for (duk_idx_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += duk_safe_to_string(context, i);
    }
    auto& self = from(context);
    if (self.callbacks_.console)
        self.callbacks_.console(kConsoleLevels[duk_get_current_magic(context)], text);
    return 0;
}

int ScriptContext::postMessage(duk_hthread* context)
{
    duk_push_current_function(context);
    duk_get_prop_string(context, -1, kHandlerNameKey);
    std::string name = duk_safe_to_string(context, -1);
    duk_pop_2(context);

    tessik::json::Json body;  // null, also for undefined and what JSON leaves out
    // Encoding replaces the stack value in place, so it works on a copy and leaves the argument as
    // it was.
    duk_dup(context, 0);
    const char* encoded = duk_is_undefined(context, -1) ? nullptr : duk_json_encode(context, -1);  // throws on cycles
    if (encoded != nullptr) {
        // The encoded text belongs to the stack value, so it has to be parsed before the pop
        // below.
        auto parsed = tessik::json::parse(encoded);
        if (parsed)
            body = std::move(*parsed);
    }
    duk_pop(context);

    auto& self = from(context);
    if (self.callbacks_.postMessage)
        self.callbacks_.postMessage(name, std::move(body));
    return 0;
}

}  // namespace simkit::web
