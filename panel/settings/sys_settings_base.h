// The base of every page of the settings container: the page builds its
// widgets the first time it is shown, refills them from CConfig every time
// it is shown, and its "Speichern" stores the widgets into CConfig, writes
// the page's file and sends it to the daemon.
//
// GUI thread only.
#pragma once

#include <QFrame>
#include <cstdint>

#include "shell/base/link_port.h"

class QShowEvent;

class CQFrame_Sys_Settings_Base : public QFrame {
  Q_OBJECT

 public:
  // With reload_file (static storage) the page reloads (slot_load) once
  // created whenever the daemon sends that file.
  explicit CQFrame_Sys_Settings_Base(QWidget* parent, const char* reload_file = nullptr);
  ~CQFrame_Sys_Settings_Base() override = default;

  // Builds the page's widgets; every page implements it and returns at once
  // when the page is already created.
  virtual void CreateWidgets(QWidget* parent) = 0;

  void SetCreated() { m_created = 1; }
  bool IsCreated() const { return m_created != 0; }

  // Whether a server message is the file file_name sent by the daemon
  // (MSG_FILE, at least the two 64-byte name fields, the second naming
  // exactly that file).
  static bool IsFileMsg(int id, uint32_t size, const char* data, const char* file_name);

 public slots:
  // Widgets to CConfig, file, daemon; nothing in the base.
  virtual void slot_save() {}
  // CConfig to widgets; nothing in the base.
  virtual void slot_load() {}

 protected:
  void showEvent(QShowEvent* event) override;
  // What a page does on its own file (reload_file, or in its OnLinkMsg):
  // reloads once created.
  void ReloadOnFile(int id, uint32_t size, const char* data, const char* file_name);

  QWidget* m_parent;
  // The page's subscription to the daemon's messages (see the constructor,
  // or the page's own OnLinkMsg).
  CLinkSubscription m_link;

 private:
  // Shows the widgets CreateWidgets made, as a later showing would.
  void ShowNewChildren();
  // Lays out the page and the container around it at once.
  void LayOutNow();

  uint8_t m_created = 0;
};
