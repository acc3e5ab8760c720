// The translator the panel installs before any dialog runs: every text
// that passes through the toolkit's translation (tr) is looked up by its
// German reference text in the translation table; a text without
// translation is shown as it is. Disambiguation is ignored.
//
// The toolkit's own widgets (message box buttons, file and colour dialogs,
// edit menus) ask with their class as context and an English text. Those
// the panel shows are paired with the panel's German text here and
// translated from the same table; the toolkit's other texts stay as the
// toolkit has them and are not reported as missing (the missing texts are
// the panel's own).
#pragma once

#include <QTranslator>
#include <vector>

class CLanguage;

// One text of a toolkit widget the panel shows: the widget's context, its
// English source text and the panel's German text for it.
struct ToolkitText {
  const char* context;
  const char* source;
  const char* german;
};
// Every toolkit text the panel translates.
const std::vector<ToolkitText>& ToolkitTexts();
// True for the context of a toolkit class ("QFileDialog", "QPlatformTheme")
// as against the panel's own classes and contexts.
bool IsToolkitContext(const char* context);

class CQTranslator : public QTranslator {
  Q_OBJECT
 public:
  explicit CQTranslator(QObject* parent = nullptr) : QTranslator(parent) {}

  QString translate(const char* context, const char* source_text,
                    const char* disambiguation = nullptr, int n = -1) const override;
  bool isEmpty() const override { return m_language == nullptr; }

  // The table asked; not owned, null until main sets it.
  CLanguage* m_language = nullptr;
};
