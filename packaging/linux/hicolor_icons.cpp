// Writes the application icon in the hicolor theme's sizes for the Linux package:
//   quenlark_hicolor_icons <icon.png> <out-dir>   ->  <out-dir>/<size>.png
#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <icon.png> <out-dir>\n", argv[0]);
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // The aspect ratio is kept, so the number in the file name is the longer side: a 512x256
        // source at size 16 gives a 16x8 image in 16.png.
        const QImage icon = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QString path = QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        // Saving does not create the output directory, so it must exist beforehand. The first
        // failed write ends the run with status 1 and leaves the sizes already written in place.
        if (!icon.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
