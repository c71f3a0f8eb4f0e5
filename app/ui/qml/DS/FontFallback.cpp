/*
 * Adds `fallback` to each family's Qt substitution list once, however often it is called.
 */
#include "FontFallback.h"

#include <QFont>

void FontFallback::prefer(const QStringList& families, const QString& fallback) const
{
    for (const auto& family : families) {
        if (!QFont::substitutes(family).contains(fallback)) QFont::insertSubstitution(family, fallback);
    }
}
