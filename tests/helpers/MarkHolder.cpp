// A program that takes its liveness mark and keeps it until told to go, for the tests of
// several programs starting at once. It prints "mark <mark>" (or "error <why>"), then answers
// each "alive <mark>" line on its standard input with "alive" or "dead", and ends at "quit" or
// at the end of its input.
#include "platform/foundation/ProcessMark.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kelvor");
  QCoreApplication::setApplicationName("kelvor");
  QString error;
  const QString mark = platform::ProcessMark::own(&error);
  if (mark.isEmpty())
    std::printf("error %s\n", error.toUtf8().constData());
  else
    std::printf("mark %s\n", mark.toUtf8().constData());
  std::fflush(stdout);
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    const QString text = QString::fromUtf8(line).trimmed();
    if (text == "quit") break;
    if (text.startsWith("alive "))
      std::printf("%s\n", platform::ProcessMark::isAlive(text.mid(6)) ? "alive" : "dead");
    std::fflush(stdout);
  }
  return 0;
}
