/*
 * Builds the Markdown report of a run, suggests its name and writes it to disk. The date in the
 * header is formatted by ICU, which works in UTF-16, so text is converted on the way in and out;
 * when ICU reports a failure, the ISO 8601 form stands in. The pieces chain: the result of
 * headerDate goes into a Header, buildReportMarkdown turns that into text, and writeReport stores
 * the text.
 */
#include "core/canvas/ReportExport.h"

#include "core/canvas/SaveName.h"
#include "core/platform/AtomicWriter.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <memory>
#include <utility>
#include <vector>

namespace varnel::ReportExport {

namespace {

std::u16string utf16(const std::string& text) {
    // UTF-16 never needs more units than UTF-8 has bytes, so this always fits, with one spare for
    // the terminator.
    std::u16string converted(text.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(converted.data(), static_cast<int32_t>(converted.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return {};
    converted.resize(static_cast<std::size_t>(length));
    return converted;
}

std::string utf8(const UChar* text, int32_t length) {
    // One UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair four for its two
    // units: 10 units get 31 bytes, terminator included.
    std::string converted(static_cast<std::size_t>(length) * 3 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = 0;
    u_strToUTF8(converted.data(), static_cast<int32_t>(converted.size()), &written, text, length, &status);
    if (U_FAILURE(status)) return {};
    converted.resize(static_cast<std::size_t>(written));
    return converted;
}

}  // namespace

std::string headerDate(tessik::Date date, const std::string& locale, const std::string& timeZone) {
    auto zone = utf16(timeZone);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_MEDIUM, UDAT_MEDIUM, locale.empty() ? nullptr : locale.c_str(),
                  timeZone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.data()),
                  timeZone.empty() ? -1 : static_cast<int32_t>(zone.size()), nullptr, -1, &status),
        &udat_close);
    if (U_FAILURE(status)) return date.toIso8601();
    std::vector<UChar> buffer(128);
    UDate milliseconds = date.unixSeconds() * 1000.0;
    int32_t length = udat_format(format.get(), milliseconds, buffer.data(), static_cast<int32_t>(buffer.size()),
                                 nullptr, &status);
    // On overflow ICU returns the full length needed, say 150, so the second call gets 151 units.
    // The status is reset first because ICU calls do nothing when handed a failed one.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        buffer.resize(static_cast<std::size_t>(length) + 1);
        length = udat_format(format.get(), milliseconds, buffer.data(), static_cast<int32_t>(buffer.size()), nullptr,
                             &status);
    }
    if (U_FAILURE(status)) return date.toIso8601();
    return utf8(buffer.data(), length);
}

std::string buildReportMarkdown(const Header& header, const std::optional<std::string>& reportText) {
    std::string text = "# Varnel Test Report\n\n";
    text += "**Date:** " + header.date + "\n";
    text += "**Mode:** " + std::string(title(header.mode)) + "\n";
    text += "**Model:** " + std::string(displayName(header.model)) + "\n";
    text += "**Duration:** " + std::to_string(header.durationSeconds) + "s\n\n";
    text += "---\n";
    text += reportText ? *reportText : std::string(kNoReportText);
    return text;
}

std::string suggestedReportName(tessik::Date now) {
    // The first ten characters of the ISO form are the date: "2026-03-07T..." gives "2026-03-07".
    return "varnel-report-" + now.toIso8601().substr(0, 10) + ".md";
}

std::filesystem::path markdownPath(std::filesystem::path path) {
    return SaveName::withSuffix(std::move(path), kMarkdownSuffix);
}

tessik::Result<void> writeReport(const std::filesystem::path& path, std::string_view text) {
    std::error_code error;
    // A bare file name has an empty parent, which stands for the working directory.
    auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    if (!std::filesystem::is_directory(folder, error))
        return tessik::Error{"write", "The folder " + folder.string() + " does not exist."};
    // A report the user exports is meant to be shared: readable as a document usually is.
    return writeFileAtomically(path, text, 0644);
}

}  // namespace varnel::ReportExport
