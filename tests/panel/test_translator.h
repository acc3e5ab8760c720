// A language for tests: a function from a source text to the text shown
// (an empty answer keeps the source), installed while the object lives.
#pragma once

#include <QCoreApplication>
#include <QTranslator>
#include <functional>
#include <utility>

class TestTranslator : public QTranslator {
 public:
  explicit TestTranslator(std::function<QString(const QString&)> translate)
      : m_translate(std::move(translate)) {
    QCoreApplication::installTranslator(this);
  }
  ~TestTranslator() override { QCoreApplication::removeTranslator(this); }

  QString translate(const char*, const char* source, const char*, int) const override {
    return source ? m_translate(QString::fromUtf8(source)) : QString();
  }
  bool isEmpty() const override { return false; }

 private:
  std::function<QString(const QString&)> m_translate;
};
