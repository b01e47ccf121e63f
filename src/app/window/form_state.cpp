#include "src/app/window/form_state.h"

#include <SimpleIni.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QWidget>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/os/executable_path.h"
#include "platform/os/message_pump.h"
#include "src/app/window/spin_edit.h"
#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/paths.h"
#include "src/util/regular_file.h"
#include "src/util/whole_file_write.h"

namespace pixdoc {
namespace {

std::optional<long> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string ReadText(const CSimpleIniA& ini, const char* section, const std::string& key,
                     const std::string& fallback) {
  const char* value = ini.GetValue(section, key.c_str(), nullptr);
  return value != nullptr ? std::string(value) : fallback;
}

long ReadInteger(const CSimpleIniA& ini, const char* section, const std::string& key,
                 long fallback) {
  const char* value = ini.GetValue(section, key.c_str(), nullptr);
  if (value == nullptr) return fallback;
  return ParseDecimal(value).value_or(fallback);
}

bool ReadBoolean(const CSimpleIniA& ini, const char* section, const std::string& key,
                 bool fallback) {
  const char* value = ini.GetValue(section, key.c_str(), nullptr);
  if (value == nullptr) return fallback;
  std::optional<long> number = ParseDecimal(value);
  return number ? *number != 0 : fallback;
}

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// The state file's values; false when there is no file to read. An entry
// under its name that is no file (a pipe, a link, a folder) is not read: a
// pipe would hang the window.
bool LoadStateFile(CSimpleIniA& ini, const std::string& path) {
  const RegularFileText file = ReadRegularFile(path, "窗口状态文件");
  if (file.missing || !file.failure.empty()) return false;
  return ini.LoadData(file.text) >= 0;
}

// The default file's folder is the state folder, private when it is not the
// program's own; a file named by the caller gets its folder made as it is.
bool PrepareStateFileFolder(const std::string& file, const std::string& path) {
  if (!file.empty()) return EnsureFolderOf(path, {.onFailure = OnFailure::ReturnFalse});
  try {
    (void)EnsureStateFolder();
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::string StateFileOrDefault(const std::string& file) {
  return file.empty() ? DefaultStateFile() : file;
}

// A list without free text is the only kind of combo box the windows have.
QComboBox* AsDropDownList(QObject* component) {
  auto* box = qobject_cast<QComboBox*>(component);
  return box != nullptr && !box->isEditable() ? box : nullptr;
}

void FillWorkArea(QWidget& window) {
  if (window.isMinimized() || window.isMaximized()) window.showNormal();
  QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame (if the platform draws one) goes inside the work area too.
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  const int extraWidth = frame.width() - client.width();
  const int extraHeight = frame.height() - client.height();
  window.move(area.topLeft());
  window.resize(area.width() - extraWidth, area.height() - extraHeight);
}

}  // namespace

int TagOf(const QObject* component) { return component->property("tag").toInt(); }

void SetTag(QObject* component, int tag) { component->setProperty("tag", tag); }

std::string DefaultStateFile() {
  return StateFolder() + FileNameOf(os::ExecutablePath(), false) + ".ini";
}

void SaveFormState(QWidget& window, const std::vector<QObject*>& components,
                   const std::string& file, int skipTag) {
  const std::string path = StateFileOrDefault(file);
  CSimpleIniA ini;
  ini.SetUnicode(true);
  ini.SetSpaces(false);
  (void)LoadStateFile(ini, path);  // a missing file starts empty

  const std::string sectionName = window.objectName().toStdString();
  const char* section = sectionName.c_str();
  auto write = [&](const std::string& key, const std::string& value) {
    ini.SetValue(section, key.c_str(), value.c_str());
  };
  write("left", std::to_string(window.x()));
  write("top", std::to_string(window.y()));
  write("width", std::to_string(window.width()));
  write("height", std::to_string(window.height()));

  for (QObject* component : components) {
    if (TagOf(component) == skipTag) continue;
    const std::string key = component->objectName().toStdString();
    if (key.empty()) continue;
    if (auto* spin = qobject_cast<SpinEdit*>(component)) {
      write(key, spin->Text().toStdString());
    } else if (auto* edit = qobject_cast<QLineEdit*>(component)) {
      write(key, edit->text().toStdString());
    } else if (QComboBox* list = AsDropDownList(component)) {
      write(key, std::to_string(list->currentIndex()));
    } else if (auto* box = qobject_cast<QCheckBox*>(component)) {
      write(key, box->isChecked() ? "1" : "0");
    } else if (auto* button = qobject_cast<QToolButton*>(component)) {
      write(key, button->toolTip().toStdString());
    }
  }

  // The state folder may not exist yet. Settings that cannot be kept (no
  // folder that is safely ours, a full disk) are given up without a word, as
  // the window never reported them; the earlier file then stays whole, and a
  // symbolic link planted under its name is replaced, never written through.
  std::string text;
  if (PrepareStateFileFolder(file, path) && ini.Save(text) >= 0) {
    try {
      WriteWholeFile(path, text, 0644, {});
    } catch (const Error&) {
      // Given up without a word, as said above.
    }
  }
  os::PumpMessages();
}

void LoadFormState(QWidget& window, const std::vector<QObject*>& components,
                   const std::string& file, int skipTag) {
  const std::string path = StateFileOrDefault(file);
  CSimpleIniA ini;
  ini.SetUnicode(true);
  const bool loaded = LoadStateFile(ini, path);

  if (TagOf(&window) != skipTag) FillWorkArea(window);
  os::PumpMessages();
  if (!loaded) return;

  const std::string sectionName = window.objectName().toStdString();
  const char* section = sectionName.c_str();
  for (QObject* component : components) {
    const std::string key = component->objectName().toStdString();
    if (key.empty() || TagOf(component) == skipTag) continue;
    if (auto* spin = qobject_cast<SpinEdit*>(component)) {
      spin->SetText(ToQString(ReadText(ini, section, key, spin->Text().toStdString())));
    } else if (auto* edit = qobject_cast<QLineEdit*>(component)) {
      edit->setText(ToQString(ReadText(ini, section, key, edit->text().toStdString())));
    } else if (QComboBox* list = AsDropDownList(component)) {
      long index = ReadInteger(ini, section, key, 0);
      if (index == -1) index = 0;
      // An index beyond the list leaves nothing selected.
      list->setCurrentIndex(index >= 0 && index < list->count() ? static_cast<int>(index) : -1);
    } else if (auto* box = qobject_cast<QCheckBox*>(component)) {
      box->setChecked(ReadBoolean(ini, section, key, box->isChecked()));
    }
  }
}

}  // namespace pixdoc
