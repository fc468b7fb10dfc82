// GBK conversion through Qt's codec (ICU's GBK, the Windows code page 936 table).
#include "gbktext.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

QString fromGbk(const std::string& bytes) {
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool toGbk(const QString& text, std::string& bytes) {
    bytes.clear();
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    // The encoder writes "?" for what it cannot map and only flags it: test the flag, drop
    // the output.
    const QByteArray encoded = encoder.encode(text);
    if (encoder.hasError() || !encoder.isValid())
        return false;
    bytes.assign(encoded.constData(), static_cast<size_t>(encoded.size()));
    return true;
}
