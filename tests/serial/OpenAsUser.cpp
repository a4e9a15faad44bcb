// Opens COM<port> of <folder> with the serial component as another user
// (uid and gid <uid>, no supplementary groups) and prints the cause of the
// failure as a number, then its text. Root, whom file permissions do not stop,
// uses it to see the port as an ordinary user does.
#include "serial/MSComm.h"

#include <QCoreApplication>

#include <cstdio>
#include <grp.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER PORT UID\n", argv[0]);
        return 2;
    }
    const auto id = static_cast<uid_t>(std::atoi(argv[3]));
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) {
        std::perror("dropping privileges");
        return 2;
    }
    QCoreApplication app(argc, argv);
    serial::MSComm comm;
    comm.setPortFolder(QString::fromLocal8Bit(argv[1]));
    comm.setCommPort(std::atoi(argv[2]));
    const bool opened = comm.setPortOpen(true);
    std::printf("%d\n%s\n", opened ? -1 : static_cast<int>(comm.openFailure().cause),
                serial::openFailureText(comm.openFailure()).toUtf8().constData());
    return 0;
}
