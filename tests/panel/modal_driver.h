// Drives real modal loops in tests. Every few milliseconds the next step
// looks at the active modal widget; when it is the step's kind of dialog,
// shown and enabled (and the step's own condition holds), the step's action
// is queued and the driver moves on. Actions run from the event loop, not
// from the polling timer, so an action that opens a further modal dialog
// does not stop the polling. After a generous deadline the driver finishes
// every modal dialog with 0, so a test that goes wrong fails instead of
// hanging.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class ModalDriver {
 public:
  struct Step {
    std::function<bool(QWidget*)> ready;
    std::function<void(QWidget*)> act;
  };

  // A step for the dialog class T: act(dialog) once T is the active modal
  // widget, visible and enabled, and when(dialog) holds.
  template <class T>
  static Step On(std::function<void(T*)> act, std::function<bool(T*)> when = nullptr) {
    return Step{[when](QWidget* w) {
                  T* dlg = qobject_cast<T*>(w);
                  return dlg && dlg->isVisible() && dlg->isEnabled() && (!when || when(dlg));
                },
                [act](QWidget* w) { act(qobject_cast<T*>(w)); }};
  }

  // Clicks the push button of widget whose text is label.
  static void Click(QWidget* widget, const QString& label) {
    for (QPushButton* button : widget->findChildren<QPushButton*>()) {
      if (button->text() == label && button->isVisible()) {
        button->click();
        return;
      }
    }
  }

  explicit ModalDriver(std::vector<Step> steps, int deadline_ms = 20000)
      : m_steps(std::move(steps)), m_deadline_ms(deadline_ms) {
    m_clock.start();
    QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
    m_poll.start(5);
  }

  // Every step has acted.
  bool finished() const { return m_next == m_steps.size(); }
  // The deadline passed and the driver closed what was open.
  bool timed_out() const { return m_timed_out; }
  size_t steps_done() const { return m_next; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (m_clock.elapsed() > m_deadline_ms) {
      m_timed_out = true;
      if (auto* dlg = qobject_cast<QDialog*>(modal)) {
        dlg->done(0);
      } else if (modal) {
        modal->close();
      }
      return;
    }
    if (m_queued || finished() || !modal || !m_steps[m_next].ready(modal)) return;
    const auto act = m_steps[m_next].act;
    ++m_next;
    m_queued = true;
    QTimer::singleShot(0, modal, [this, act, modal] {
      m_queued = false;
      act(modal);
    });
  }

  std::vector<Step> m_steps;
  int m_deadline_ms;
  size_t m_next = 0;
  bool m_queued = false;  // an action waits to run
  bool m_timed_out = false;
  QElapsedTimer m_clock;
  QTimer m_poll;
};
