#pragma once

class QCoreApplication;

namespace console {

// Qt's own texts (the buttons of message boxes, "显示详情...", the file
// dialog's "查找范围：", "保存(&S)", "取消") in the window's language:
// Qt's Simplified Chinese translation (qtbase_zh_CN.qm, from Qt's translations
// folder, else a "translations" folder beside the program) installed on
// `app`, whatever the system's locale says. False when no translation was
// found; Qt's texts then stay English.
bool installQtTranslation(QCoreApplication& app);

} // namespace console
