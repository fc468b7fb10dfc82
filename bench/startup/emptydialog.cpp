// emptydialog: the baseline of the start-up benchmark, an empty Qt dialog shown modally.
#include <QApplication>
#include <QDialog>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QDialog dialog;
    return dialog.exec();
}
