// The start-up anchor of scripts/bench: a program that only makes a
// QCoreApplication, the least a Qt command-line tool starts with.

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return 0;
}
