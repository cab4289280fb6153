#pragma once

class QCoreApplication;

// Makes Qt's own texts (the file dialogs, their buttons, the spin boxes' menus) Czech like
// the rest of the window, from the Czech catalogue Qt installs with its translations.
// Without it they stay English; returns whether it was found.
bool installQtCzech(QCoreApplication& application);
