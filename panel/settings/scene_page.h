// CQFrame_Scene: the scene editor of the system menu, on which an installer
// edits the 128 scenes of quarzel_scene.ini. A scene is a name and up to 64
// entries (data point, value, delay in whole seconds); the daemon recalls
// scene n when the SceneAddress data point receives a WRITE of n (1..128).
//
// The page works on its own copy of the 128 scenes. Names and whole scenes
// (rename, copy, delete) change the copy at once; the entries of the
// current scene live in the entry table until it is stored into the copy
// (another scene chosen, copy, F4, F5, saving). Saving writes all 128
// scenes and transfers the file to the daemon (message 60); hiding a shown
// page saves. The scene file coming from the daemon while the page holds
// unsaved edits asks whether the server's file replaces them.
//
// The page, its tables, loading, storing and saving are in scene_page.cpp;
// the operations behind its buttons, tables and find field in
// scene_page_ops.cpp.
//
// GUI thread only.
#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

#include "scene.h"
#include "shell/base/editor_file.h"
#include "shell/base/fkey_frame.h"
#include "shell/base/link_port.h"
#include "shell/base/unsaved_edits.h"

class CQLineEdit;
class CQTable;
class QLabel;
class QPushButton;

// The values a data point of EIS type eis carries, as "lo - hi" ("-" for
// a type that carries no number).
QString EisRangeText(uint8_t eis);

class CQFrame_Scene : public CQFrame_FKey {
  Q_OBJECT

 public:
  static constexpr int KEY_RECALL = 3;  // F4 "Laden"
  static constexpr int KEY_SORT = 4;    // F5 "Sortieren"
  static constexpr int KEY_BACK = 5;    // F6 "Zurück"

  // Columns of the choice table and of the entry table.
  enum { COL_NAME = 0, COL_VALUE = 1, COL_ADDR = 2, COL_DELAY = 2, COL_EIS = 3 };

  explicit CQFrame_Scene(QWidget* parent);
  ~CQFrame_Scene() override;

  // Reads all scenes, fills the tables, selects scene 1 and shows the page;
  // scenes set aside with edits are shown again as they were instead.
  void ShowDlg();
  // Hides the page without saving (another page comes, perhaps unasked):
  // its edits stay unsaved. Only the installer's "Zurück", "Laden" or his Yes
  // to the question on leaving saves them.
  void HideDlg();
  // A received quarzel_scene.ini or quarzel_eib_units.ini (message 62).
  void OnLinkMsg(int id, uint32_t size, const char* data);
  void OnFKey(int index) override;
  void web_click(uint32_t) override {}
  void write_image_map(QTextStream&) override {}
  // Stores the entry table, writes quarzel_scene.ini over another panel's
  // save of it (editor_file.h) and transfers it; the page shows the file
  // then. False when the installer kept both copies of a scene both
  // changed, or when a value is beyond what its data point's type carries
  // (said, the first such scene shown): his edits stay on the page,
  // unsaved.
  bool SaveScenes();
  // store: the entry table into the current scene; else the current scene
  // into the entry table.
  void UpdateSceneTable(bool store);
  void FillEibTable();
  // All scenes read from quarzel_scene.ini again and shown as stored (the
  // installer's edits dropped); the scene on display and its current entry
  // row stay.
  void ShowStoredScenes();
  // Whether the scenes shown differ from those last read or saved.
  bool HasUnsavedEdits() const;

  std::vector<_scene> m_scenes;
  int m_current = 0;

  QLabel* m_label_eib = nullptr;
  CQTable* m_tab_eib_unit = nullptr;  // choice table
  QPushButton* m_button_add = nullptr;
  QPushButton* m_button_remove = nullptr;
  QPushButton* m_button_sync = nullptr;
  CQLineEdit* m_edit_find = nullptr;
  QPushButton* m_button_find = nullptr;
  QLabel* m_label_scene = nullptr;
  CQTable* m_tab_scene_name = nullptr;  // scene table
  QPushButton* m_button_name = nullptr;
  QPushButton* m_button_copy = nullptr;
  QPushButton* m_button_delete = nullptr;
  CQTable* m_tab_scene_eib = nullptr;  // entry table
  QPushButton* m_button_all_on = nullptr;
  QPushButton* m_button_all_off = nullptr;

 public slots:
  void slot_tab_eib_unit_doubleClicked(int row, int column, int button, const QPoint& pos);
  void slot_tab_scene_eib_doubleClicked(int row, int column, int button, const QPoint& pos);
  void slot_tab_scene_eib_clicked(int row, int column, int button, const QPoint& pos);
  void slot_tab_scene_name_clicked(int row, int column, int button, const QPoint& pos);
  void slot_tab_scene_name_currentChanged(int row, int column);
  void slot_eib_move_right_clicked();
  void slot_eib_move_left_clicked();
  void slot_scene_new_clicked();
  void slot_scene_copy_clicked();
  void slot_scene_delete_clicked();
  void slot_scene_all_on();
  void slot_scene_all_off();
  void slot_scene_sync();
  void slot_find_textChanged(const QString& text);
  void slot_find_returnPressed();
  void slot_find(const QString& text, int number);
  void slot_button_find();

 protected:
  void timerEvent(QTimerEvent*) override {}
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override {}
  void keyPressEvent(QKeyEvent*) override {}
  // F3 searches on; every other key is ignored.
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Scene table row labels and names from the copy.
  void ShowSceneNames(bool progress);
  // Scene n (from 0) current and shown (after reading the file).
  void SelectScene(int n);
  void WidenEntryColumns();
  // The notice of a refused operation.
  void Notice(const QString& text);
  // False, with a notice naming it, when a scene holds a value its data
  // point's EIS type cannot carry; that scene is shown.
  bool ValuesFitTheirPoints();
  void SetEntryValues(const char* text);
  // The entry table into scene (sorted by delay).
  void StoreEntryTable(_scene& scene) const;
  // Reads the scenes from the file (the page shows it as it lies) into
  // the names table.
  void ReadScenes();
  // What the file would keep of the scenes shown (the entry table stored).
  QStringList ShownForm() const;

  // ShownForm when the scenes were last read or saved; empty before.
  QStringList m_stored_form;
  // The scene file as the page showed it last.
  CEditorFile m_file{SCENE_FILE_NAME};

  CLinkSubscription m_link;
  // The page's part in the rule of leaving an editor: No reads the scenes
  // from their file again.
  CUnsavedEdits m_edits{this,
                        {[this] { return HasUnsavedEdits(); }, [this] { return SaveScenes(); },
                         [this] { ShowStoredScenes(); }}};
};
