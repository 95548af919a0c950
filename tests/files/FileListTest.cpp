// The source file list of the main window: adding files and folder trees
// through the dialogs and by drag and drop, removing selected entries, and
// the shared folder dialog that also fills the output-folder field.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <optional>

#include "GuiFixture.h"
#include "frontend/MainForm.h"

using namespace ratemill;

namespace {

// The name of an odd file that must reach the list unchanged: one with a line
// break where the system allows it, else one of letters beyond ASCII.
constexpr const char* kOddName = RATEMILL_TEST_NAMES_HOLD_LINE_BREAKS ? "line\nbreak.wav" : "Grüße 中.wav";

// "<tmp>" in a table entry stands for the test's own folder (ending with its
// delimiter), "<odd>" for the odd file's name. Below the test's folder the
// table delimits with '/', which stands for the system's delimiter.
QString Expand(const QString& text, const test::TTempDir& dir) {
  // Text that does not start with "<tmp>" comes back unchanged, so "/m/02.wav", a web address and
  // the empty string pass through as given; otherwise the five characters of the marker are
  // dropped and the rest is put after the test folder's path.
  if (!text.startsWith("<tmp>")) return text;
  // preferred_separator is '/' on POSIX and a backslash on Windows; the cast lets a QChar be built
  // from either.
  const QChar delimiter(static_cast<char16_t>(std::filesystem::path::preferred_separator));
  // Each '/' is replaced before the odd name is put in, so "<tmp>tree/C/" becomes the folder's
  // path followed by "tree", the delimiter, "C" and the delimiter.
  QString below = text.mid(5).replace('/', delimiter).replace("<odd>", QString::fromUtf8(kOddName));
  return QString::fromStdString(dir.Path()) + below;
}

// Expands each text in turn, keeping the order and any duplicates, which the expected list
// contents depend on.
QStringList Expand(const QStringList& texts, const test::TTempDir& dir) {
  QStringList result;
  for (const QString& text : texts) result << Expand(text, dir);
  return result;
}

// Turns each QString into UTF-8 bytes, the form the dialog answers and AddDroppedPaths take.
std::vector<std::string> ToStd(const QStringList& texts) {
  std::vector<std::string> result;
  for (const QString& text : texts) result.push_back(text.toStdString());
  return result;
}

// The parent folders are made first, so a path such as "tree/C/D/d.wav" can be written before C or
// D exists.
void MakeFile(const test::TTempDir& dir, const std::string& relative) {
  const std::string path = dir / relative;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  test::WriteFile(path, "RIFF");
}

// A tree with the shapes that matter to the list: files at several depths, a
// hidden folder, files that are not WAV files, an upper-case extension and the
// odd file name.
void MakeTree(const test::TTempDir& dir) {
  // Of these, the five WAV files under "tree" outside ".hidden" are what a folder add of "tree" is
  // expected to list; "loose" holds the files the dialog and drop rows pick one by one.
  for (const char* relative :
       {"tree/a1.wav", "tree/a2.wav", "tree/notes.txt", "tree/B/b.wav", "tree/C/c.wav", "tree/C/D/d.wav",
        "tree/.hidden/h.wav", "loose/x.wav", "loose/LOUD.WAV", "loose/readme.txt"}) {
    MakeFile(dir, relative);
  }
  // The odd name is added outside the table because it differs by platform.
  MakeFile(dir, std::string("loose/") + kOddName);
  // A folder tree with a subfolder but no file at all, for the rows in which a folder yields no
  // entry.
  std::filesystem::create_directories(dir / "empty/sub");
}

// The texts shown in the list, in row order.
QStringList Entries(const QListWidget& list) {
  QStringList entries;
  for (int i = 0; i < list.count(); ++i) entries << list.item(i)->text();
  return entries;
}

// Selected row indices in ascending order, whatever order they were selected in.
QList<int> SelectedRows(const QListWidget& list) {
  QList<int> rows;
  for (int i = 0; i < list.count(); ++i) {
    if (list.item(i)->isSelected()) rows << i;
  }
  return rows;
}

// Entries are appended after whatever the list holds; the selected indices count rows of the whole
// list, so with an empty list they are indices into entries.
void Fill(QListWidget& list, const QStringList& entries, const QList<int>& selected) {
  list.addItems(entries);
  for (int row : selected) list.item(row)->setSelected(true);
}

// The three buttons that open a dialog; in additionsFollowTheOldEntries the third one stands for a
// drop.
enum class TButton { Open, BatchAdd, FindFolder };

QPushButton* ButtonOf(const TMainForm& form, TButton button) {
  switch (button) {
    case TButton::Open: return form.OpenButton;
    case TButton::BatchAdd: return form.BatchAddFilesButton;
    case TButton::FindFolder: return form.FindFolderButton;
  }
  // Reached only for a value outside the three enumerators.
  return nullptr;
}

}  // namespace

// Lets TButton be the type of a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TButton)

class FileListTest : public QObject {
  Q_OBJECT

 private slots:
  // Each slot ending in "_data" supplies rows for the slot of the same name without that ending,
  // which QtTest runs once for each row.
  void cancellingADialogChangesNothing_data();
  void cancellingADialogChangesNothing();
  void fileDialogOffersWavFilesFirst();
  void additionsFollowTheOldEntries_data();
  void additionsFollowTheOldEntries();
  void removingSelectedEntries_data();
  void removingSelectedEntries();
  void oneFolderDialogRemembersTheLastChoice();
  void droppingOntoTheList_data();
  void droppingOntoTheList();
  void selectingEntriesByPath_data();
  void selectingEntriesByPath();
  void largerWindowGivesTheListTheRoom();
};

void FileListTest::cancellingADialogChangesNothing_data() {
  QTest::addColumn<TButton>("button");
  // One row for each button whose dialog can be cancelled.
  QTest::newRow("add files") << TButton::Open;
  QTest::newRow("add folder tree") << TButton::BatchAdd;
  QTest::newRow("output folder") << TButton::FindFolder;
}

void FileListTest::cancellingADialogChangesNothing() {
  QFETCH(TButton, button);
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  const QStringList entries = {"/m/1.wav", "/m/2.wav", "/m/3.wav"};
  // Row 1 is selected so that any change to the selection by the cancelled dialog would show.
  Fill(*form->FileList, entries, {1});
  // A folder chosen earlier through the dialog: where the next one opens.
  fixture.Dialogs.NextBrowseFolder("/last");
  // Answering this dialog with "/last" also writes "/last" into the output-folder field; the
  // requests are cleared afterwards so that the count below sees only the cancelled dialog.
  form->FindFolderButton->click();
  fixture.Dialogs.BrowseFolderRequests.clear();
  // Set after the earlier dialog, so the field must still read "/out" once the cancelled dialog is
  // gone.
  form->TargetDirectoryEdit->setText("/out");
  // The file dialog and the folder dialog are answered through different queues; std::nullopt
  // stands for a cancel in both.
  if (button == TButton::Open) {
    fixture.Dialogs.NextOpenFiles(std::nullopt);
  } else {
    fixture.Dialogs.NextBrowseFolder(std::nullopt);
  }

  ButtonOf(*form, button)->click();

  // The dialog was shown and answered; cancelling it left everything alone.
  QCOMPARE(fixture.Dialogs.Unanswered, 0);
  // Exactly one dialog of either kind was asked for by the click under test.
  QCOMPARE(fixture.Dialogs.OpenFilesRequests.size() + fixture.Dialogs.BrowseFolderRequests.size(), std::size_t{1});
  QCOMPARE(Entries(*form->FileList), entries);
  QCOMPARE(SelectedRows(*form->FileList), QList<int>{1});
  QCOMPARE(form->TargetDirectoryEdit->text(), QString("/out"));
  QVERIFY(fixture.Boxes.Shown().empty());
  // The cancelled dialog did not replace the folder to open at.
  fixture.Dialogs.NextBrowseFolder(std::nullopt);
  // The folder-tree button opens the same folder dialog, so its starting folder shows what is
  // remembered.
  form->BatchAddFilesButton->click();
  QCOMPARE(fixture.Dialogs.BrowseFolderRequests.back().InitialFolder, std::string("/last"));
}

void FileListTest::fileDialogOffersWavFilesFirst() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  fixture.Dialogs.NextOpenFiles(std::nullopt);

  form->OpenButton->click();

  // A single request was made; its title, multiple selection and the two filters, WAV files before
  // all files, are what the user sees.
  QCOMPARE(fixture.Dialogs.OpenFilesRequests.size(), std::size_t{1});
  const platform::TOpenFilesRequest& request = fixture.Dialogs.OpenFilesRequests[0];
  QCOMPARE(QString::fromStdString(request.Title), QString::fromUtf8("Dateien hinzufügen"));
  QVERIFY(request.MultiSelect);
  QCOMPARE(request.Filters.size(), std::size_t{2});
  QCOMPARE(request.Filters[0].Name, std::string("WAV-Dateien"));
  QCOMPARE(request.Filters[0].Pattern, std::string("*.wav"));
  QCOMPARE(request.Filters[1].Name, std::string("alle Dateien"));
  QCOMPARE(request.Filters[1].Pattern, std::string("*.*"));
}

void FileListTest::additionsFollowTheOldEntries_data() {
  QTest::addColumn<TButton>("how");  // FindFolder stands for a drop through AddDroppedPaths
  QTest::addColumn<QStringList>("chosen");
  QTest::addColumn<QStringList>("added");
  QTest::addColumn<bool>("selectionCleared");
  // The folder each added entry was added under, from which a mirrored
  // output tree starts: the chosen or dropped folder, else the file's own.
  QTest::addColumn<QStringList>("roots");

  // Depth first: the two files at the top of the tree, then B, then C and C/D; notes.txt and the
  // file under ".hidden" are not among them.
  const QStringList tree = {"<tmp>tree/a1.wav", "<tmp>tree/a2.wav", "<tmp>tree/B/b.wav", "<tmp>tree/C/c.wav",
                            "<tmp>tree/C/D/d.wav"};
  // "/m/02.wav" is also one of the old entries, and readme.txt is kept too, because files picked
  // in the dialog are listed as they are chosen.
  const QStringList fileChoice = {"<tmp>loose/x.wav", "/m/02.wav", "<tmp>loose/<odd>", "<tmp>loose/readme.txt"};
  QTest::newRow("files in the dialog's order, a listed one twice, the odd name kept")
      << TButton::Open << fileChoice << fileChoice << true
      << QStringList{"<tmp>loose/", "/m/", "<tmp>loose/", "<tmp>loose/"};
  QTest::newRow("folder tree, depth first, hidden folder skipped")
      << TButton::BatchAdd << QStringList{"<tmp>tree"} << tree << true << QStringList(5, "<tmp>tree/");
  // The chosen path ends with its delimiter, and the root is expected with a single delimiter, the
  // same as when the folder is chosen without one.
  QTest::newRow("folder chosen with its delimiter")
      << TButton::BatchAdd << QStringList{"<tmp>tree/C/"} << QStringList{"<tmp>tree/C/c.wav", "<tmp>tree/C/D/d.wav"}
      << true << QStringList(2, "<tmp>tree/C/");
  // Nothing is added, yet the selection is still cleared and the list scrolled back, as after any
  // folder add.
  QTest::newRow("folder tree without WAV files")
      << TButton::BatchAdd << QStringList{"<tmp>empty"} << QStringList{} << true << QStringList{};
  // LOUD.WAV stays despite its upper-case extension; readme.txt and the missing gone.wav are left
  // out, and the folder C is expanded in place between the files around it.
  QTest::newRow("dropped files and folders in their order")
      << TButton::FindFolder << QStringList{"<tmp>loose/LOUD.WAV", "<tmp>loose/readme.txt", "<tmp>tree/C",
                                            "<tmp>gone.wav",       "<tmp>loose/<odd>",      "<tmp>loose/x.wav"}
      << QStringList{"<tmp>loose/LOUD.WAV", "<tmp>tree/C/c.wav", "<tmp>tree/C/D/d.wav", "<tmp>loose/<odd>",
                     "<tmp>loose/x.wav"}
      << true << QStringList{"<tmp>loose/", "<tmp>tree/C/", "<tmp>tree/C/", "<tmp>loose/", "<tmp>loose/"};
  // With nothing added, the old selection is expected to stay; the empty string is passed on
  // unchanged by Expand.
  QTest::newRow("dropped nothing usable")
      << TButton::FindFolder << QStringList{"<tmp>loose/readme.txt", "<tmp>gone.wav", "<tmp>empty", ""} << QStringList{}
      << false << QStringList{};
}

void FileListTest::additionsFollowTheOldEntries() {
  QFETCH(TButton, how);
  QFETCH(QStringList, chosen);
  QFETCH(QStringList, added);
  QFETCH(bool, selectionCleared);
  QFETCH(QStringList, roots);

  test::TTempDir dir;
  MakeTree(dir);
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));

  // Enough entries that the list scrolls, two of them selected.
  QStringList old;
  // The number is padded to two digits, so i = 2 gives "/m/02.wav", the entry that the file-choice
  // row adds a second time.
  for (int i = 1; i <= 30; ++i) old << QString("/m/%1.wav").arg(i, 2, 10, QChar('0'));
  const QList<int> selected = {1, 27};
  Fill(*form->FileList, old, selected);
  // Scrolled down first, so that a reset of the scroll position to 0 after the addition can be
  // seen.
  form->FileList->scrollToBottom();
  QVERIFY(form->FileList->verticalScrollBar()->value() > 0);

  // Only the first chosen entry is used for a folder add; a file choice and a drop take the whole
  // list.
  chosen = Expand(chosen, dir);
  switch (how) {
    case TButton::Open:
      fixture.Dialogs.NextOpenFiles(ToStd(chosen));
      form->OpenButton->click();
      break;
    case TButton::BatchAdd:
      fixture.Dialogs.NextBrowseFolder(chosen.front().toStdString());
      form->BatchAddFilesButton->click();
      break;
    case TButton::FindFolder: form->AddDroppedPaths(ToStd(chosen)); break;
  }

  QCOMPARE(fixture.Dialogs.Unanswered, 0);
  QCOMPARE(Entries(*form->FileList), old + Expand(added, dir));
  // The entries past the 30 old ones are the added ones; their roots are compared in the same
  // order as the added texts.
  const std::vector<TSourceEntry> sources = form->FileListSources();
  QStringList addedRoots;
  for (std::size_t i = static_cast<std::size_t>(old.size()); i < sources.size(); ++i)
    addedRoots << QString::fromStdString(sources[i].Root);
  QCOMPARE(addedRoots, Expand(roots, dir));
  // The label counts the old entries and the added ones, so 30 old entries and the five of a tree
  // give "35 Dateien".
  QCOMPARE(form->FileCountLabel->text(), QString("%1 Dateien").arg(old.size() + added.size()));
  if (selectionCleared) {
    QCOMPARE(SelectedRows(*form->FileList), QList<int>{});
    QCOMPARE(form->FileList->verticalScrollBar()->value(), 0);
  } else {
    QCOMPARE(SelectedRows(*form->FileList), selected);
  }
  QVERIFY(fixture.Boxes.Shown().empty());
}

void FileListTest::removingSelectedEntries_data() {
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QList<int>>("kept");  // rows of the original five

  // Selecting rows 1 and 3 removes a "2.wav" and the "4.wav" but keeps the second "2.wav" at row
  // 4.
  QTest::newRow("entries 2 and 4") << QList<int>{1, 3} << QList<int>{0, 2, 4};
  QTest::newRow("nothing selected") << QList<int>{} << QList<int>{0, 1, 2, 3, 4};
  QTest::newRow("first and last") << QList<int>{0, 4} << QList<int>{1, 2, 3};
  QTest::newRow("a run at the end") << QList<int>{2, 3, 4} << QList<int>{0, 1};
  QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4} << QList<int>{};
}

void FileListTest::removingSelectedEntries() {
  QFETCH(QList<int>, selected);
  QFETCH(QList<int>, kept);

  test::TTempDir dir;
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  // Duplicates: what goes is the selected entry, not every entry of its text.
  const QStringList entries = Expand({"<tmp>1.wav", "<tmp>2.wav", "<tmp>1.wav", "<tmp>4.wav", "<tmp>2.wav"}, dir);
  // The files exist on disk, so the check after the removal shows that taking an entry off the
  // list does not delete its file.
  for (const QString& entry : entries) test::WriteFile(entry.toStdString(), "RIFF");
  Fill(*form->FileList, entries, selected);

  form->DeleteButton->click();

  QStringList expected;
  for (int row : kept) expected << entries[row];
  QCOMPARE(Entries(*form->FileList), expected);
  for (const QString& entry : entries) QVERIFY(std::filesystem::exists(entry.toStdString()));
  QVERIFY(fixture.Boxes.Shown().empty());
}

void FileListTest::oneFolderDialogRemembersTheLastChoice() {
  test::TTempDir dir;
  MakeTree(dir);
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  const std::string tmp = dir.Path();
  const std::string tree = Expand("<tmp>tree/", dir).toStdString();

  struct TStep {
    TButton Button;
    std::optional<std::string> Answer;  // std::nullopt: cancelled
    std::string ExpectedInitial;        // the folder the dialog opens with
    std::string ExpectedTarget;         // the output-folder field afterwards
    int ExpectedEntries;
  };
  // Trace: the first folder dialog opens at "" and sets the field; a folder add then opens at that
  // folder and adds C's two files; cancelled dialogs keep both the field and the starting folder;
  // choosing the tree sets the field; adding B gives three entries.
  const TStep steps[] = {
      {TButton::FindFolder, tmp + "out", "", tmp + "out", 0},
      {TButton::BatchAdd, tree + "C", tmp + "out", tmp + "out", 2},
      {TButton::FindFolder, std::nullopt, tree + "C", tmp + "out", 2},
      {TButton::BatchAdd, std::nullopt, tree + "C", tmp + "out", 2},
      {TButton::FindFolder, tree, tree + "C", tree, 2},
      {TButton::BatchAdd, tree + "B", tree, tree, 3},
      // A folder without a file-system path empties the field.
      {TButton::FindFolder, std::string(), tree + "B", "", 3},
      {TButton::FindFolder, tmp + "out", "", tmp + "out", 3},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const TStep& step = steps[i];
    // Labels each failure with its step number, counted from 1.
    const QByteArray where = "step " + QByteArray::number(static_cast<int>(i + 1));
    fixture.Dialogs.NextBrowseFolder(step.Answer);
    ButtonOf(*form, step.Button)->click();

    // Every click asks for a dialog, cancelled or not, so after step i + 1 there are that many
    // requests.
    QVERIFY2(fixture.Dialogs.BrowseFolderRequests.size() == i + 1, where);
    const platform::TBrowseFolderRequest& request = fixture.Dialogs.BrowseFolderRequests.back();
    // Both buttons show the folder dialog under the same title.
    QVERIFY2(request.Title == "Zielordner suchen", where);
    QVERIFY2(request.InitialFolder == step.ExpectedInitial, where + " opened at " + request.InitialFolder.c_str());
    QVERIFY2(form->TargetDirectoryEdit->text().toStdString() == step.ExpectedTarget,
             where + " field " + form->TargetDirectoryEdit->text().toUtf8());
    QVERIFY2(form->FileList->count() == step.ExpectedEntries, where);
  }
  QCOMPARE(fixture.Dialogs.Unanswered, 0);
  QCOMPARE(Entries(*form->FileList), Expand({"<tmp>tree/C/c.wav", "<tmp>tree/C/D/d.wav", "<tmp>tree/B/b.wav"}, dir));
}

void FileListTest::droppingOntoTheList_data() {
  QTest::addColumn<QStringList>("urls");  // "<tmp>" expands to the test folder's file URL prefix
  QTest::addColumn<Qt::DropActions>("possible");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");  // Shift proposes a move
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QStringList>("added");

  // The drag source offers both a copy and a move; the last row offers only a move.
  const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;
  QTest::newRow("a WAV file") << QStringList{"<tmp>loose/x.wav"} << copyOrMove << Qt::KeyboardModifiers(Qt::NoModifier)
                              << true << QStringList{"<tmp>loose/x.wav"};
  QTest::newRow("a folder") << QStringList{"<tmp>tree"} << copyOrMove << Qt::KeyboardModifiers(Qt::NoModifier) << true
                            << QStringList{"<tmp>tree/a1.wav", "<tmp>tree/a2.wav", "<tmp>tree/B/b.wav",
                                           "<tmp>tree/C/c.wav", "<tmp>tree/C/D/d.wav"};
  QTest::newRow("folders and files in their order")
      << QStringList{"<tmp>tree/C", "<tmp>loose/readme.txt", "<tmp>loose/x.wav", "<tmp>tree/B"} << copyOrMove
      << Qt::KeyboardModifiers(Qt::NoModifier) << true
      << QStringList{"<tmp>tree/C/c.wav", "<tmp>tree/C/D/d.wav", "<tmp>loose/x.wav", "<tmp>tree/B/b.wav"};
  QTest::newRow("a proposed move is taken as a copy")
      << QStringList{"<tmp>loose/x.wav"} << copyOrMove << Qt::KeyboardModifiers(Qt::ShiftModifier) << true
      << QStringList{"<tmp>loose/x.wav"};
  QTest::newRow("a web address among local files")
      << QStringList{"https://example.org/remote.wav", "<tmp>loose/LOUD.WAV"} << copyOrMove
      << Qt::KeyboardModifiers(Qt::NoModifier) << true << QStringList{"<tmp>loose/LOUD.WAV"};
  QTest::newRow("only a web address") << QStringList{"https://example.org/remote.wav"} << copyOrMove
                                      << Qt::KeyboardModifiers(Qt::NoModifier) << false << QStringList{};
  QTest::newRow("only a move on offer") << QStringList{"<tmp>loose/x.wav"} << Qt::DropActions(Qt::MoveAction)
                                        << Qt::KeyboardModifiers(Qt::NoModifier) << false << QStringList{};
}

void FileListTest::droppingOntoTheList() {
  QFETCH(QStringList, urls);
  QFETCH(Qt::DropActions, possible);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(bool, accepted);
  QFETCH(QStringList, added);

  test::TTempDir dir;
  MakeTree(dir);
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  const QStringList old = {"/m/1.wav", "/m/2.wav"};
  Fill(*form->FileList, old, {0});

  QList<QUrl> dropped;
  for (const QString& url : urls) {
    // Entries with the marker become file URLs of the expanded path; anything else, such as a web
    // address, is parsed as it stands.
    dropped << (url.startsWith("<tmp>") ? QUrl::fromLocalFile(Expand(url, dir)) : QUrl(url));
  }
  QMimeData mime;
  mime.setUrls(dropped);
  // The events go to the list's viewport, at its centre, since an item view takes drag events
  // there.
  QWidget* viewport = form->FileList->viewport();
  const QPoint pos = viewport->rect().center();

  QDragEnterEvent enter(pos, possible, &mime, Qt::LeftButton, modifiers);
  // Checks the precondition of the Shift row: Qt proposes a move for it before the list sees the
  // event.
  if (modifiers & Qt::ShiftModifier) QCOMPARE(enter.proposedAction(), Qt::MoveAction);
  QCoreApplication::sendEvent(viewport, &enter);
  QCOMPARE(enter.isAccepted(), accepted);
  // Enter, move and drop are sent in the order of a real drag, and each must be accepted or
  // refused alike.
  QDragMoveEvent move(pos, possible, &mime, Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(viewport, &move);
  QCOMPARE(move.isAccepted(), accepted);
  QDropEvent drop(QPointF(pos), possible, &mime, Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(viewport, &drop);
  QCOMPARE(drop.isAccepted(), accepted);
  if (accepted) {
    // Accepting a move would make the source delete what was dragged.
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QCOMPARE(move.dropAction(), Qt::CopyAction);
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
  }

  QCOMPARE(Entries(*form->FileList), old + Expand(added, dir));
  // An accepted drop clears the selection; a refused one leaves row 0 selected as it was filled.
  QCOMPARE(SelectedRows(*form->FileList), accepted ? QList<int>{} : QList<int>{0});
  QVERIFY(fixture.Boxes.Shown().empty());
}

void FileListTest::selectingEntriesByPath_data() {
  QTest::addColumn<QStringList>("select");
  QTest::addColumn<QList<int>>("selected");  // rows of the six entries below
  QTest::newRow("apart from each other") << QStringList{"a", "c", "d"} << QList<int>{0, 2, 5};
  // "/m/b.wav" stands at rows 1 and 3; a path named once selects only its first entry, and named
  // twice selects both.
  QTest::newRow("a duplicate named once: its first entry") << QStringList{"b"} << QList<int>{1};
  QTest::newRow("a duplicate named twice: both") << QStringList{"b", "b"} << QList<int>{1, 3};
  QTest::newRow("neighbours and the last") << QStringList{"a", "b", "c", "d"} << QList<int>{0, 1, 2, 5};
  // Rows 3 and 4 were selected beforehand; an empty list of paths clears them.
  QTest::newRow("nothing: an earlier selection goes") << QStringList{} << QList<int>{};
  QTest::newRow("a path not in the list") << QStringList{"x"} << QList<int>{};
}

// The entries of a run that stay for another try are selected, and nothing
// else, however the list was selected before.
void FileListTest::selectingEntriesByPath() {
  QFETCH(QStringList, select);
  QFETCH(QList<int>, selected);
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  // Rows 3 and 4 start out selected, so each row also shows that an earlier selection is dropped;
  // "e" is never named in any row.
  Fill(*form->FileList, {"/m/a.wav", "/m/b.wav", "/m/c.wav", "/m/b.wav", "/m/e.wav", "/m/d.wav"}, {3, 4});
  std::vector<std::string> paths;
  // Each name becomes the full path of its entry, such as "a" to "/m/a.wav".
  for (const QString& name : select) paths.push_back("/m/" + name.toStdString() + ".wav");

  form->SelectFileListEntries(paths);

  QCOMPARE(SelectedRows(*form->FileList), selected);
  QCOMPARE(form->FileList->count(), 6);
}

// The window opens at its classic size and layout and cannot be made
// smaller; what it is made larger by goes to the list, and what stands
// below or beside the list moves along. The count under the list follows
// every change of the list.
void FileListTest::largerWindowGivesTheListTheRoom() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  // The window opens at this size and reports the same size as its minimum.
  const QSize classic(472, 618);
  QCOMPARE(form->size(), classic);
  QCOMPARE(form->minimumSize(), classic);
  QCOMPARE(form->FileList->geometry(), QRect(10, 24, 436, 72));
  QCOMPARE(form->FileCountLabel->text(), QString("0 Dateien"));
  const QRect count = form->FileCountLabel->geometry();
  const QRect start = form->StartButton->geometry();
  const QRect find = form->FindFolderButton->geometry();
  const QRect options = form->GroupOptions->geometry();

  // The list takes the whole growth: 436 + 300 = 736 wide and 72 + 400 = 472 high at the same
  // top-left corner.
  form->resize(classic + QSize(300, 400));
  QTRY_COMPARE(form->size(), classic + QSize(300, 400));
  QCOMPARE(form->FileList->geometry(), QRect(10, 24, 736, 472));
  // The count label moves down by the 400 and widens by the 300, staying below the list.
  QCOMPARE(form->FileCountLabel->geometry(), count.translated(0, 400).adjusted(0, 0, 300, 0));
  QVERIFY(form->FileCountLabel->geometry().top() > form->FileList->geometry().bottom());
  QCOMPARE(form->StartButton->geometry(), start.translated(0, 400).adjusted(0, 0, 300, 0));
  // This button moves right and down by the growth without changing its size.
  QCOMPARE(form->FindFolderButton->geometry(), find.translated(300, 400));
  // The options keep their place and height.
  QCOMPARE(form->GroupOptions->geometry(), options.adjusted(0, 0, 300, 0));
  // Checks that the start button, after moving and widening, still lies inside the files group.
  QVERIFY(form->FilesGroupBox->geometry().contains(
      form->StartButton->geometry().translated(form->FilesGroupBox->geometry().topLeft())));

  fixture.Dialogs.NextOpenFiles(std::vector<std::string>{"/m/a.wav"});
  form->OpenButton->click();
  // One entry gives the singular "1 Datei"; the label follows adds made through the dialog and
  // through AddFileListSources alike.
  QCOMPARE(form->FileCountLabel->text(), QString("1 Datei"));
  // Each source pairs a path with its root, here the file's own folder.
  form->AddFileListSources({{"/m/b.wav", "/m/"}, {"/m/c.wav", "/m/"}});
  QCOMPARE(form->FileCountLabel->text(), QString("3 Dateien"));
  form->FileList->item(0)->setSelected(true);
  form->DeleteButton->click();
  QCOMPARE(form->FileCountLabel->text(), QString("2 Dateien"));

  form->resize(classic);
  // Shrinking back to the classic size restores the list and the start button; QTRY_COMPARE waits
  // until the layout has caught up with the resize.
  QTRY_COMPARE(form->FileList->geometry(), QRect(10, 24, 436, 72));
  QCOMPARE(form->StartButton->geometry(), start);
}

// Creates the QApplication the widgets need and runs every private slot of the class as a test.
QTEST_MAIN(FileListTest)
#include "FileListTest.moc"
