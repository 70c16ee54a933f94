// Why a program cannot start without its component servers, in words a user who started it
// directly (a desktop launcher, the build's bin folder) can act on: the registry the program read,
// whether any server is registered there, the command that registers the shipping servers, and
// the launcher that uses the build's own registry. Both programs show it in a message box and on
// the standard error.
//
//   if (failure == REGDB_E_CLASSNOTREG) why = UnregisteredText(QStringLiteral("cablecart"), App.Path);
#pragma once

#include <QString>

// `program` is the program's name as scripts/launch takes it ("lossdesk", "cablecart");
// `programFolder` its bin folder, where regsvr lies and whose parent holds servers.list (the
// shipping servers' libraries, one path a line). Lines end with "\n"; the text begins in lower
// case, to follow "<program>: cannot start: ".
QString UnregisteredText(const QString& program, const QString& programFolder);
