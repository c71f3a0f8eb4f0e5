#include "FeedClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

varnel::Clipboard* installed = nullptr;

}  // namespace

void QtClipboard::setText(std::string const& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void FeedClipboard::install(varnel::Clipboard* clipboard)
{
    installed = clipboard;
}

void FeedClipboard::copy(QString const& text) const
{
    static QtClipboard system;
    (installed ? installed : &system)->setText(text.toStdString());
}
