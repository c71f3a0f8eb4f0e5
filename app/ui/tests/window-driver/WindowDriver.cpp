// The end-to-end tests' eyes inside the real Varnel: a Qt plugin the tests have Qt load
// (QT_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS) that answers, on a local socket, where an item
// named by its objectName is on the screen and what it holds. It reads only, and writes
// nothing a user could not: the tests act as a user does, with the X server's keyboard and
// mouse (xdotool).
//
// One request per line, one JSON answer per line:
//   item <objectName>                  {"found", "shown", "enabled", "x", "y", "width", "height", "text", "checked"}
//   property <a.b.c> <objectName>      {"found", "value"}: a path through objects, maps, lists
//   rows <objectName>                  {"found", "rows": [{role: value}]} of the item's `model`
//   focus                              {"objectName"} of the item with the keyboard focus
//   clipboard                          {"text"}: what a paste would insert
//   icon                               {"sizes": [width...]}: the sizes of the windows' icon
//   shot <path> <objectName>           {"found", "done"}: the item as the window draws it, saved as a PNG
//   texts                              {"texts": [{"text", "family", "in"}]}: every text shown in the
//                                      windows, the family the font it is drawn with resolves to, and
//                                      the objectNames of the items around it
// An objectName "row/toggle" names the item toggle inside the item row; "text:Save" names
// the item showing that text. A popup (a sheet, a menu) is told of by the item that draws it.
#include <QAbstractItemModel>
#include <QClipboard>
#include <QFontInfo>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr std::size_t kLongestRequest = 4096;

// The item and every ancestor drawn at all (visible, not fully transparent).
bool shown(const QQuickItem* item)
{
    for (; item; item = item->parentItem())
        if (!item->isVisible() || item->opacity() <= 0) return false;
    return true;
}

// An objectName, or "text:Save" for a control Qt makes without one (a dialog's buttons),
// named by the text it shows.
bool isNamed(const QQuickItem* item, const QString& name)
{
    static const QString byText = QStringLiteral("text:");
    if (name.startsWith(byText)) return item->property("text").toString() == name.mid(byText.size());
    return item->objectName() == name;
}

QQuickItem* findIn(QQuickItem* item, const QString& name)
{
    if (!item) return nullptr;
    if (isNamed(item, name) && shown(item)) return item;
    const auto children = item->childItems();
    for (QQuickItem* child : children)
        if (auto* found = findIn(child, name)) return found;
    return nullptr;
}

QQuickItem* anyNamed(QQuickItem* item, const QString& name)
{
    if (!item) return nullptr;
    if (isNamed(item, name)) return item;
    const auto children = item->childItems();
    for (QQuickItem* child : children)
        if (auto* found = anyNamed(child, name)) return found;
    return nullptr;
}

// The layer a window draws its popups on (menus, sheets, Qt's own panels), over all else.
QQuickItem* popupLayer(QQuickWindow* window)
{
    const auto children = window->contentItem()->childItems();
    for (QQuickItem* child : children)
        if (child->inherits("QQuickOverlay")) return child;
    return nullptr;
}

// The shown item of that name, else any (a list's delegates and popups may hold one twice),
// under `root` or in any window. A window's popups are searched first: a panel's "Save" is
// the one a user sees and clicks, not the "Save" it covers.
QObject* findOne(const QString& name, QQuickItem* root)
{
    QList<QQuickItem*> roots;
    if (root) roots.append(root);
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows)
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && !root) {
            if (auto* popups = popupLayer(quick)) roots.append(popups);
            roots.append(quick->contentItem());
        }
    for (QQuickItem* each : roots)
        if (auto* item = findIn(each, name)) return item;
    for (QQuickItem* each : roots)
        if (auto* item = anyNamed(each, name)) return item;
    for (QWindow* window : windows)
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && !root)
            if (auto* object = quick->findChild<QObject*>(name)) return object;
    return nullptr;
}

// "row/toggle": the item named toggle inside the one named row.
QObject* find(const QString& path)
{
    QObject* found = nullptr;
    const auto names = path.split(QLatin1Char('/'));
    for (const QString& name : names) {
        auto* within = qobject_cast<QQuickItem*>(found);
        if (found && !within) return nullptr;
        found = findOne(name, within);
        if (!found) return nullptr;
    }
    return found;
}

QJsonValue toJson(const QVariant& value)
{
    if (auto* object = value.value<QObject*>()) return object->objectName();
    auto json = QJsonValue::fromVariant(value);
    return json.isNull() && value.isValid() ? QJsonValue(value.toString()) : json;
}

// A property path "a.b.c" through objects, maps and lists (by index).
QVariant follow(QObject* object, const QString& path)
{
    QVariant value = QVariant::fromValue(object);
    const auto steps = path.split(QLatin1Char('.'));
    for (const QString& step : steps) {
        if (auto* holder = value.value<QObject*>()) {
            value = holder->property(step.toUtf8().constData());
        } else if (value.canConvert<QVariantMap>() && value.metaType().id() != QMetaType::QVariantList) {
            value = value.toMap().value(step);
        } else {
            bool isIndex = false;
            auto index = step.toLongLong(&isIndex);
            auto list = value.toList();
            value = isIndex && index >= 0 && index < list.size() ? list.at(index) : QVariant();
        }
    }
    return value;
}

// The item that draws the object: the item itself or, for a popup (a sheet, a menu), which is
// no item, the popup's own item around its content.
QQuickItem* drawnBy(QObject* object)
{
    if (auto* item = qobject_cast<QQuickItem*>(object)) return item;
    auto* content = object ? object->property("contentItem").value<QQuickItem*>() : nullptr;
    return content ? content->parentItem() : nullptr;
}

QJsonObject describe(QObject* object)
{
    QJsonObject answer{{"found", object != nullptr}};
    auto* item = drawnBy(object);
    if (!item) return answer;
    QPointF topLeft = item->mapToGlobal(QPointF(0, 0));
    QWindow* window = item->window();
    QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    bool onWindow = window && inWindow.intersects(QRectF(0, 0, window->width(), window->height()));
    answer["shown"] = shown(item) && onWindow;
    answer["enabled"] = item->isEnabled();
    answer["x"] = topLeft.x();
    answer["y"] = topLeft.y();
    answer["width"] = item->width();
    answer["height"] = item->height();
    answer["text"] = item->property("text").toString();
    answer["checked"] = item->property("checked").toBool();
    return answer;
}

QJsonObject rows(QObject* object)
{
    QJsonObject answer{{"found", object != nullptr}};
    auto* model = object ? object->property("model").value<QAbstractItemModel*>() : nullptr;
    if (!model) return answer;
    QJsonArray list;
    const auto roles = model->roleNames();
    for (int row = 0; row < model->rowCount(); ++row) {
        QJsonObject entry;
        for (auto role = roles.begin(); role != roles.end(); ++role)
            entry[QString::fromUtf8(role.value())] = toJson(model->data(model->index(row, 0), role.key()));
        list.append(entry);
    }
    answer["rows"] = list;
    return answer;
}

// "feedList/agentTextRow": the named items from the window down to `item`.
QString namedPath(const QQuickItem* item)
{
    QStringList names;
    for (; item; item = item->parentItem())
        if (!item->objectName().isEmpty()) names.prepend(item->objectName());
    return names.join(QLatin1Char('/'));
}

// Every shown text under `item` that lies on its window, with the family its font resolves to.
void collectTexts(QQuickItem* item, QJsonArray& texts)
{
    if (!item->isVisible() || item->opacity() <= 0) return;
    bool const isEdit = item->inherits("QQuickTextEdit");
    bool const isText = isEdit || item->inherits("QQuickText") || item->inherits("QQuickTextInput");
    QString text = isText ? item->property("text").toString() : QString();
    // A rich text's `text` is its markup: the words are what it shows.
    if (isEdit)
        QMetaObject::invokeMethod(item, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                                  Q_ARG(int, item->property("length").toInt()));
    QWindow const* window = item->window();
    QRectF const area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (!text.trimmed().isEmpty() && window && area.intersects(QRectF(0, 0, window->width(), window->height()))) {
        QFontInfo const drawn(item->property("font").value<QFont>());
        texts.append(QJsonObject{{"text", text}, {"family", drawn.family()}, {"in", namedPath(item)}});
    }
    const auto children = item->childItems();
    for (QQuickItem* child : children) collectTexts(child, texts);
}

QJsonObject answer(const QString& request)
{
    // The last word runs to the end of the line: object names may hold spaces.
    const QString verb = request.section(QLatin1Char(' '), 0, 0);
    if (verb == QLatin1String("item")) return describe(find(request.section(QLatin1Char(' '), 1)));
    if (verb == QLatin1String("rows")) return rows(find(request.section(QLatin1Char(' '), 1)));
    if (verb == QLatin1String("property")) {
        QObject* object = find(request.section(QLatin1Char(' '), 2));
        QJsonObject reply{{"found", object != nullptr}};
        if (object) reply["value"] = toJson(follow(object, request.section(QLatin1Char(' '), 1, 1)));
        return reply;
    }
    if (verb == QLatin1String("focus")) {
        auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
        auto* item = window ? window->activeFocusItem() : nullptr;
        return {{"objectName", item ? item->objectName() : QString()}};
    }
    if (verb == QLatin1String("texts")) {
        QJsonArray texts;
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow* window : windows)
            if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible())
                collectTexts(quick->contentItem(), texts);
        return {{"texts", texts}};
    }
    if (verb == QLatin1String("clipboard")) return {{"text", QGuiApplication::clipboard()->text()}};
    if (verb == QLatin1String("icon")) {
        QJsonArray sizes;
        for (QSize const& size : QGuiApplication::windowIcon().availableSizes()) sizes.append(size.width());
        return {{"sizes", sizes}};
    }
    if (verb == QLatin1String("shot")) {
        auto* item = drawnBy(find(request.section(QLatin1Char(' '), 2)));
        if (!item || !item->window()) return {{"found", false}};
        QImage const window = item->window()->grabWindow();
        QRectF const area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        qreal const ratio = window.devicePixelRatio();
        QImage const shot = window.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
        return {{"found", true}, {"done", shot.save(request.section(QLatin1Char(' '), 1, 1))}};
    }
    return {{"error", QStringLiteral("unknown request")}};
}

// Serves one test at a time on a local stream socket.
class WindowDriver final : public QObject {
public:
    // Not a child of the application: the application deletes the objects its plugins made.
    explicit WindowDriver(const std::string& path)
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (listener_ < 0 || path.size() >= sizeof(address.sun_path)) return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ::unlink(path.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 4) != 0)
            return;
        auto* accepting = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
        connect(accepting, &QSocketNotifier::activated, this, [this] { accept(); });
    }
    ~WindowDriver() override
    {
        if (client_ >= 0) ::close(client_);
        if (listener_ >= 0) ::close(listener_);
    }

private:
    void accept()
    {
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        if (client_ >= 0) ::close(client_);
        delete reading_;
        client_ = client;
        pending_.clear();
        reading_ = new QSocketNotifier(client_, QSocketNotifier::Read, this);
        connect(reading_, &QSocketNotifier::activated, this, [this] { read(); });
    }
    void read()
    {
        char buffer[1024];
        ssize_t count = ::read(client_, buffer, sizeof(buffer));
        if (count <= 0 || pending_.size() + static_cast<std::size_t>(count) > kLongestRequest) {
            reading_->setEnabled(false);
            ::close(client_);
            client_ = -1;
            return;
        }
        pending_.append(buffer, static_cast<std::size_t>(count));
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            auto request = QString::fromUtf8(pending_.data(), static_cast<qsizetype>(end));
            pending_.erase(0, end + 1);
            auto reply = QJsonDocument(answer(request)).toJson(QJsonDocument::Compact).toStdString() + "\n";
            for (std::size_t sent = 0; sent < reply.size();) {
                ssize_t written = ::write(client_, reply.data() + sent, reply.size() - sent);
                if (written <= 0) return;
                sent += static_cast<std::size_t>(written);
            }
        }
    }

    int listener_ = -1;
    int client_ = -1;
    QSocketNotifier* reading_ = nullptr;
    std::string pending_;
};

}  // namespace

class WindowDriverPlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window-driver.json")

public:
    QObject* create(const QString& key, const QString&) override
    {
        const char* path = std::getenv("VARNEL_WINDOW_DRIVER");
        if (key != QLatin1String("varnelwindowdriver") || !path) return nullptr;
        return new WindowDriver(path);
    }
};

#include "WindowDriver.moc"
