// The window's dialogs: the folder picker's message stands in the dialog above the folders, not in a tooltip;
// the picker's and the alert's selections are in the accent rather than in the desktop's blue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListView>

#include "ViewTestSupport.hpp"
#include "Views/AppAppearance.hpp"
#include "Views/WindowFolderPicker.hpp"

using namespace viewtests;

TEST(DialogTests, ThePickersMessageIsTheDialogsOwnAndItsSelectionsAreInTheAccent) {
    QTemporaryDir start;
    ASSERT_TRUE(start.isValid());
    QWidget window;
    window.resize(720, 800);
    window.show();
    WindowFolderPicker picker(&window);
    pellmoor::FolderPickerRequest request;
    request.title = QStringLiteral("Choose a backup folder");
    request.message =
        QStringLiteral("Choose the device folder from a Finder backup, or a copy of that folder.");
    request.prompt = QStringLiteral("Choose");
    request.startFolder = start.path().toStdString();
    // Two levels keep two questions apart: the outer optional is empty until the picker answers,
    // the inner one is empty when the user chose no folder. With a single optional, a cancelled
    // dialog would look like one still open.
    std::optional<std::optional<std::filesystem::path>> answer;
    picker.chooseFolder(request, [&](std::optional<std::filesystem::path> chosen) { answer = chosen; });
    settle();

    auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("folderPicker"));
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), request.title);
    EXPECT_TRUE(dialog->toolTip().isEmpty());
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("pickerMessage"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), request.message);
    // Above the folders, as wide as the dialog's rows.
    const QList<QListView*> views = dialog->findChildren<QListView*>();
    ASSERT_FALSE(views.isEmpty());
    // Compares the message's lower edge with the upper edge of each visible list, both mapped into
    // the dialog's coordinates because the widgets may have different parents. Hidden lists are
    // passed over, as their position says nothing about what the user sees.
    for (QListView* view : views)
        if (view->isVisible())
            EXPECT_LT(message->mapTo(dialog, QPoint(0, message->height())).y(),
                      view->mapTo(dialog, QPoint()).y());
    EXPECT_GT(message->width(), dialog->width() / 2);
    saveScreenshot(&window, QStringLiteral("folder-picker"));

    // The application's highlight has to differ from the accent first; otherwise the next check
    // would pass even if the dialog merely inherited its colours.
    EXPECT_NE(QApplication::palette().color(QPalette::Highlight), AppAppearance::accent());
    EXPECT_EQ(dialog->palette().color(QPalette::Active, QPalette::Highlight), AppAppearance::accent());
    EXPECT_EQ(dialog->palette().color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));

    dialog->reject();
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    // An answer has arrived and it holds no folder: cancelling still calls the callback, so a
    // caller is not left waiting.
    EXPECT_FALSE(answer->has_value());
}

TEST(DialogTests, TheAlertsSelectionsAreInTheAccent) {
    Harness h;
    h.show();
    h.model().setErrorMessage(QStringLiteral("Broken."));
    settle();
    ASSERT_TRUE(h.window->alert() && h.window->alert()->isVisible());
    // The colour is read from the Active group, the one used while the alert's window has the
    // focus.
    EXPECT_EQ(h.window->alert()->palette().color(QPalette::Active, QPalette::Highlight),
              AppAppearance::accent());
    h.window->alert()->reject();
    settle();
}
