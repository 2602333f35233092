/*
 * Drives the connect dialog as a user would, by filling its two fields and pressing its buttons,
 * and then reads the configuration file and the widgets to see what came of it. Good input has to
 * close the dialog and change the file; bad input has to leave the file alone and show the
 * sentence that belongs to the problem. Files a test needs beforehand are written before start(),
 * and the dialog is built on the running state after it.
 */
#include "ConnectDialog.h"

#include "ovramac/ConfigWriter.h"

#include "PanelFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ovramac {
namespace {

using Problem = ConfigWriter::Problem;
namespace fs = std::filesystem;

// One row of the input table. A row with a problem leaves storedUrl empty, since the test then
// expects the old file; a key of "KEY" stands for the shared test key.
struct ConnectCase {
    std::string_view name;
    std::string_view address;
    std::string_view key;
    std::optional<Problem> problem;  // none: the file is written
    std::string_view storedUrl = {}; // what the file then holds
};

// GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const ConnectCase& c, std::ostream* out) {
    *out << c.name;
}

class ConnectDialogTest : public testing::PanelFixture, public ::testing::WithParamInterface<ConnectCase> {
protected:
    // Types into a fresh dialog and presses Connect.
    ConnectDialog& connectWith(std::string_view address, std::string_view key) {
        dialog = std::make_unique<ConnectDialog>(*state);
        dialog->show();
        // A string_view need not end in a null character, so its length is passed along.
        field("serverAddress")->setText(QString::fromUtf8(address.data(), qsizetype(address.size())));
        field("accessKey")->setText(QString::fromUtf8(key.data(), qsizetype(key.size())));
        dialog->findChild<QPushButton*>(QStringLiteral("connectAccept"))->click();
        return *dialog;
    }
    QLineEdit* field(const char* name) const {
        return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    QLabel* problemLine() const { return dialog->findChild<QLabel*>(QStringLiteral("connectProblem")); }
    std::string configPath() const { return home / ".ovra/config.json"; }
    // The dialog was built on `*state`, so it goes before the fixture's own teardown runs.
    void TearDown() override {
        dialog.reset();
        PanelFixture::TearDown();
    }

    std::unique_ptr<ConnectDialog> dialog;
};

TEST_P(ConnectDialogTest, WritesGoodInputAndSaysWhatIsWrongWithBadInput) {
    const auto& c = GetParam();
    // What the server's installer wrote, with a member of its own.
    fs::create_directories(home / ".ovra");
    // "device" is a member the dialog has no field for; the good cases check that it survives the
    // rewrite.
    std::ofstream(configPath()) << R"({"url":"http://old.example","key":"old","device":"mac-7"})";
    start();
    const std::string key = c.key == "KEY" ? std::string(testing::testKey) : std::string(c.key);
    connectWith(c.address, key);

    EXPECT_EQ(field("accessKey")->echoMode(), QLineEdit::Password);
    if (c.problem) {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        ASSERT_TRUE(problemLine()->isVisible());
        // The line makes room for itself: the fields keep their height, the sentence is whole.
        QCoreApplication::processEvents();
        for (const auto* name : {"serverAddress", "accessKey"})
            EXPECT_GE(field(name)->height(), field(name)->sizeHint().height()) << name;
        // heightForWidth gives the height the wrapped sentence needs at the label's present width;
        // a smaller label would cut it off.
        EXPECT_GE(problemLine()->height(), problemLine()->heightForWidth(problemLine()->width()));
        const auto sentence = ConfigWriter::sentence(*c.problem);
        EXPECT_EQ(problemLine()->text().toStdString(), sentence);
        // The old file has to be there byte for byte: a refused input writes nothing.
        EXPECT_EQ(fileSystem.readFile(configPath()),
                  R"({"url":"http://old.example","key":"old","device":"mac-7"})");
        return;
    }
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const auto bytes = fileSystem.readFile(configPath());
    ASSERT_TRUE(bytes.has_value());
    // ordered_json keeps members in the order given, so this compares the order url, key, device
    // as well as the values. Comparing inside EXPECT_TRUE means that a failure prints the url but
    // not the key.
    EXPECT_TRUE(*bytes ==
                nlohmann::ordered_json({{"url", c.storedUrl}, {"key", key}, {"device", "mac-7"}}).dump())
        << "url: " << c.storedUrl;
    // Modes 0600 and 0700: the file holds a key, so nobody but the owner may read it or enter its
    // folder.
    EXPECT_EQ(fs::status(configPath()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(home / ".ovra").permissions(), fs::perms::owner_all);
    // The dialog object outlives its closing, so the typed key has to be cleared from the field.
    EXPECT_TRUE(field("accessKey")->text().isEmpty());
}

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits. Blanks around an address are trimmed, as the second row shows, but one inside it is a
// bad character. Port 70000 is over the limit of 65535, and a key of one blank counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ConnectDialogTest,
    ::testing::Values(
        ConnectCase{"Https", "https://ovra.example/mcp", "KEY", std::nullopt, "https://ovra.example/mcp"},
        ConnectCase{"LoopbackWithPortAndBlanks", "  http://127.0.0.1:7777 ", "KEY", std::nullopt,
                    "http://127.0.0.1:7777"},
        ConnectCase{"Ipv6", "http://[::1]:9/mcp", "KEY", std::nullopt, "http://[::1]:9/mcp"},
        ConnectCase{"Nothing", "", "", Problem::addressMissing},
        ConnectCase{"NoScheme", "ovra.example", "KEY", Problem::addressNotHttp},
        ConnectCase{"Ftp", "ftp://ovra.example", "KEY", Problem::addressNotHttp},
        ConnectCase{"NoHost", "https://", "KEY", Problem::addressWithoutHost},
        ConnectCase{"UserAndPassword", "https://me:pw@ovra.example", "KEY", Problem::addressWithCredentials},
        ConnectCase{"PortOutOfRange", "https://ovra.example:70000", "KEY", Problem::addressBadPort},
        ConnectCase{"Space", "https://ovra .example", "KEY", Problem::addressBadCharacters},
        ConnectCase{"NoKey", "https://ovra.example", " ", Problem::keyMissing},
        ConnectCase{"KeyWithSpace", "https://ovra.example", "my key", Problem::keyBadCharacters}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST_F works on this parameterised fixture as long as the test does not call GetParam().
TEST_F(ConnectDialogTest, NeverShowsAKeyAgainAndCancelWritesNothing) {
    start();
    connectWith("https://ovra.example", testing::testKey);
    ASSERT_TRUE(fs::exists(configPath()));
    const auto written = fileSystem.readFile(configPath());

    // A second dialog after a successful save: neither its field nor a label may give the stored
    // key back.
    dialog = std::make_unique<ConnectDialog>(*state);
    dialog->show();
    EXPECT_TRUE(field("accessKey")->text().isEmpty());
    for (auto* label : dialog->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(testing::testKey));
    field("serverAddress")->setText("https://other.example");
    field("accessKey")->setText("other");
    dialog->findChild<QPushButton*>(QStringLiteral("connectCancel"))->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // Both fields held usable new values, so the unchanged file is due to Cancel.
    EXPECT_EQ(fileSystem.readFile(configPath()), written);
}

TEST_F(ConnectDialogTest, AFileThatCannotBeWrittenIsSaid) {
    // A file where its folder should be: fails for root too.
    fs::remove_all(home / ".ovra");
    std::ofstream(home / ".ovra") << "a file";
    start();
    // Address and key are both good, so the write is the step that fails, and the dialog stays
    // open to say so.
    connectWith("https://ovra.example", "k");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(problemLine()->text().toStdString(), ConfigWriter::sentence(Problem::notWritten));
}

// Connecting again starts from the saved address; the key is typed afresh every time.
TEST_F(ConnectDialogTest, StartsFromTheSavedAddressWithTheKeyEmpty) {
    writeConfig("https://saved.example/mcp");
    start();
    dialog = std::make_unique<ConnectDialog>(*state);
    // The dialog has not been shown yet: the address is filled in when it is constructed.
    EXPECT_EQ(field("serverAddress")->text(), QStringLiteral("https://saved.example/mcp"));
    EXPECT_TRUE(field("accessKey")->text().isEmpty());
}

TEST_F(ConnectDialogTest, StartsEmptyWithoutAUsableFile) {
    writeConfig("https://shared.example");
    // A file others could have changed is not used, for the address either.
    fs::permissions(configPath(), fs::perms::others_write, fs::perm_options::add);
    start();
    dialog = std::make_unique<ConnectDialog>(*state);
    EXPECT_TRUE(field("serverAddress")->text().isEmpty());
}

} // namespace
} // namespace ovramac
