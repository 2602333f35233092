#include "MenuPanel.h"
#include "Symbols.h"
#include "TrayController.h"

#include "fixtures/AppUnderTest.h"
#include "fixtures/CompanionFixture.h"
#include "ovramac/platform/linux/BusDaemon.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QImage>
#include <QMutex>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>
#include <atomic>

namespace ovramac {
namespace {

using testing::FakeOvraServer;

const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// A StatusNotifierItem host's watcher, as KDE's panel or waybar run one: takes the items that
// register and says a host is there. It answers on a thread of its own: Qt asks it with calls
// that block the main thread.
class FakeWatcher final : public QDBusVirtualObject {
public:
    explicit FakeWatcher(QDBusConnection bus) : m_bus(std::move(bus)) {
        moveToThread(&m_thread);
        m_thread.start();
        m_bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this);
        m_registered = m_bus.registerService(watcherInterface);
    }
    ~FakeWatcher() override {
        m_bus.unregisterService(watcherInterface);
        m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        m_thread.quit();
        m_thread.wait();
    }

    bool registered() const { return m_registered; }
    QStringList items() const {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

    // Qt reads the watcher through an interface it builds from this.
    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"org.kde.StatusNotifierWatcher\">"
                              "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
                              "direction=\"in\"/></method>"
                              "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
                              "direction=\"in\"/></method>"
                              "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
                              "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
                              "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
                              "</interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("RegisterStatusNotifierItem")) {
            const QString said = message.arguments().value(0).toString();
            // An item may give its path only; then the sender's name is its service.
            QMutexLocker lock(&m_mutex);
            m_items << (said.startsWith(QLatin1Char('/')) ? message.service() : said);
            connection.send(message.createReply());
            return true;
        }
        if (message.member() == QLatin1String("Get")) {
            const QString property = message.arguments().value(1).toString();
            QVariant value;
            if (property == QLatin1String("IsStatusNotifierHostRegistered"))
                value = true;
            else if (property == QLatin1String("ProtocolVersion"))
                value = 0;
            else if (property == QLatin1String("RegisteredStatusNotifierItems"))
                value = m_items;
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        return false;
    }

private:
    QThread m_thread;
    QDBusConnection m_bus;
    bool m_registered = false;
    mutable QMutex m_mutex;
    QStringList m_items;
};

// The item's property `name`, as a host asks for it.
QDBusMessage propertyOf(QDBusConnection& bus, const QString& service, const QString& name) {
    auto get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"));
    get << itemInterface << name;
    return bus.call(get, QDBus::BlockWithGui, 20000);
}

// What a host reads from the item: the tooltip's title and text.
QString toolTipOf(QDBusConnection& bus, const QString& service) {
    const QDBusMessage reply = propertyOf(bus, service, QStringLiteral("ToolTip"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QStringLiteral("(none)");
    const auto argument = reply.arguments()[0].value<QDBusVariant>().variant().value<QDBusArgument>();
    QString iconName, title, text;
    argument.beginStructure();
    argument >> iconName;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> text;
    argument.endStructure();
    return text.isEmpty() ? title : title + QLatin1Char('\n') + text;
}

QString statusOf(QDBusConnection& bus, const QString& service) {
    const QDBusMessage reply = propertyOf(bus, service, QStringLiteral("Status"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return reply.errorMessage();
    return reply.arguments()[0].value<QDBusVariant>().variant().toString();
}

// The item's picture of `size` pixels as the host reads it: ARGB32 in network byte order.
QImage pictureOf(QDBusConnection& bus, const QString& service, int size) {
    const QDBusMessage reply = propertyOf(bus, service, QStringLiteral("IconPixmap"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const auto argument = reply.arguments()[0].value<QDBusVariant>().variant().value<QDBusArgument>();
    QImage found;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        if (width != size || height != size || bytes.size() != size * size * 4) continue;
        found = QImage(size, size, QImage::Format_ARGB32);
        const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x, in += 4)
                found.setPixel(x, y, qRgba(in[1], in[2], in[3], in[0]));
    }
    argument.endArray();
    return found;
}

class StatusNotifierTest : public testing::CompanionFixture {};

TEST_F(StatusNotifierTest, AHostReadsTheStatusAndTheStatusLineAsTheyChange) {
    auto bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                             QStringLiteral("watcher"));
    ASSERT_TRUE(bus.isConnected());
    {
        FakeWatcher watcher(bus);
        ASSERT_TRUE(watcher.registered());

        start();
        TrayController tray(*state, [](const QString& name, std::function<void(bool)> answered) {
            BusDaemon::hasOwner(QDBusConnection::sessionBus(), name, nullptr, std::move(answered));
        });
        ASSERT_TRUE(waitFor([&] { return !watcher.items().isEmpty(); }, 20000));
        const QString item = watcher.items().front();
        // Nothing is set up: the panel opens by itself, as on a tray, and the item stays in sight.
        EXPECT_TRUE(waitFor([&] { return tray.panel()->isVisible(); }, 20000));
        tray.panel()->hide();
        ASSERT_TRUE(waitFor([&] { return state->statusMessage().startsWith("Run npx"); }, 20000));
        EXPECT_EQ(toolTipOf(bus, item), "OvraMac\nRun npx getovra to configure ~/.ovra/config.json");
        EXPECT_EQ(statusOf(bus, item), "Active");

        std::atomic<bool> live{false};
        std::atomic<bool> refused{false};
        server.setScript([&live, &refused](const FakeOvraServer::Request& r) {
            if (r.tool == "presence" && refused)
                return FakeOvraServer::Reply{401, R"({"error":"unauthorized"})"};
            if (r.tool == "presence") return FakeOvraServer::structured({{"phone_live", live.load()}});
            return FakeOvraServer::idle(r);
        });
        writeConfig();
        ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }, 20000));
        EXPECT_EQ(toolTipOf(bus, item), QString::fromUtf8("OvraMac\nConnected \u00b7 iPhone idle"));
        EXPECT_EQ(statusOf(bus, item), "Active");

        live = true;
        ASSERT_TRUE(waitFor([&] { return state->phoneLive(); }, 20000));
        EXPECT_EQ(toolTipOf(bus, item), "OvraMac\niPhone is Live");
        // Live is no alarm.
        EXPECT_EQ(statusOf(bus, item), "Active");

        // The host draws the live face, in the colours that read on any bar.
        const QImage expected = Symbols::trayOnAnyBar(TrayLook::live)
                                    .pixmap(22, 22)
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(waitFor([&] { return pictureOf(bus, item, 22) == expected; }, 20000));

        // A refused key is the user's to put right: the item asks for attention until it is.
        refused = true;
        ASSERT_TRUE(waitFor([&] { return state->needsUser(); }, 20000));
        EXPECT_TRUE(waitFor([&] { return statusOf(bus, item) == "NeedsAttention"; }, 20000));
        refused = false;
        ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }, 20000));
        EXPECT_EQ(statusOf(bus, item), "Active");

        // One icon in the host: Qt's own item stays off the bus.
        EXPECT_EQ(watcher.items(), QStringList{item});
        EXPECT_FALSE(tray.trayIcon()->isVisible());

        // A click in the host opens the panel.
        auto activate = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                       itemInterface, QStringLiteral("Activate"));
        activate << 10 << 10;
        bus.send(activate);
        EXPECT_TRUE(waitFor([&] { return tray.panel()->isVisible(); }, 20000));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
}

// Whether a visible window of the display is named `name`.
bool windowShown(const QString& name) {
    QProcess search;
    search.start(QStringLiteral("/usr/bin/xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name});
    search.waitForFinished(20000);
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

// The real binary, with nothing set up, under a host: its item is there and Active, and its
// first-run panel opens by itself, as on an XEmbed tray.
TEST(StatusNotifierBinary, OpensTheFirstRunPanelAndShowsAnActiveItem) {
    const QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    auto bus = QDBusConnection::connectToBus(address, QStringLiteral("binaryWatcher"));
    ASSERT_TRUE(bus.isConnected());
    {
        FakeWatcher watcher(bus);
        ASSERT_TRUE(watcher.registered());
        testing::AppUnderTest app;
        app.enter();
        // The test's own session bus, where the host is; the system bus stays out of reach.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
        QProcess binary;
        binary.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        binary.start(QString::fromStdString(testing::AppUnderTest::binary()), {});
        ASSERT_TRUE(binary.waitForStarted(20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 40000));
        if (!watcher.items().isEmpty()) {
            const QString item = watcher.items().front();
            EXPECT_EQ(statusOf(bus, item), "Active");
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return windowShown(QStringLiteral("^OvraMac$")); }, 40000))
            << "no first-run panel";
        QProcess quit;
        quit.start(QString::fromStdString(testing::AppUnderTest::binary()), {QStringLiteral("quit")});
        quit.waitForFinished(20000);
        if (!binary.waitForFinished(20000)) {
            binary.terminate();
            binary.waitForFinished(20000);
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("binaryWatcher"));
}

} // namespace
} // namespace ovramac
