// What the tests hear in a WAV file that fluidsynth or the program's own
// synthesizer wrote: its samples, the energy and loudness curve of a
// stretch, the levels of its 1/3-octave bands (which tell one instrument
// from another), and the balance of its left and right channels (which
// tells the pan). A file still being written reads as far as it goes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// The 16-bit PCM samples of a WAV file, interleaved, in sample units.
struct WavSound {
    QString Error;
    int Rate = 0;
    int Channels = 0;
    std::vector<float> Samples;

    size_t Frames() const { return Channels > 0 ? Samples.size() / size_t(Channels) : 0; }
    double Seconds() const { return Rate > 0 ? double(Frames()) / Rate : 0; }

    // The frames from `from` seconds on, `length` seconds long (as far as
    // there are), as a sound of their own.
    WavSound Stretch(double from, double length) const
    {
        WavSound part;
        part.Rate = Rate;
        part.Channels = Channels;
        const size_t first = std::min(Frames(), size_t(std::max(0.0, from) * Rate));
        const size_t last = std::min(Frames(), first + size_t(std::max(0.0, length) * Rate));
        part.Samples.assign(Samples.begin() + std::ptrdiff_t(first * size_t(Channels)),
                            Samples.begin() + std::ptrdiff_t(last * size_t(Channels)));
        return part;
    }
    // One channel of the sound (0 left, 1 right) as a sound of its own.
    WavSound Side(int channel) const
    {
        WavSound side;
        side.Rate = Rate;
        side.Channels = 1;
        for (size_t i = size_t(channel); Channels > channel && i < Samples.size(); i += size_t(Channels))
            side.Samples.push_back(Samples[i]);
        return side;
    }
};

// Where a 16-bit PCM WAV file's samples begin, and their format; Error
// is set for any other file. A data chunk whose length is not final yet (0,
// or past the end while the writer goes on) runs to the end of the file.
struct WavLayout {
    QString Error;
    int Rate = 0;
    int Channels = 0;
    qsizetype DataAt = 0;
    qsizetype DataLength = 0;

    qsizetype FrameBytes() const { return 2 * qsizetype(Channels); }
};

inline WavLayout wavLayout(const QByteArray& head, qsizetype fileSize)
{
    WavLayout layout;
    if (!head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") {
        layout.Error = QStringLiteral("not a WAV file");
        return layout;
    }
    int bits = 0;
    for (qsizetype at = 12; at + 8 <= head.size();) {
        const QByteArray id = head.mid(at, 4);
        const qsizetype length = qFromLittleEndian<quint32>(head.constData() + at + 4);
        const char* body = head.constData() + at + 8;
        if (id == "data") {
            if (bits != 16 || layout.Channels <= 0 || layout.Rate <= 0) {
                layout.Error = QStringLiteral("not 16-bit PCM");
                return layout;
            }
            layout.DataAt = at + 8;
            layout.DataLength = length == 0 || at + 8 + length > fileSize ? fileSize - at - 8 : length;
            return layout;
        }
        if (at + 8 + length > head.size())
            break;
        if (id == "fmt " && length >= 16) {
            if (qFromLittleEndian<quint16>(body) != 1) {
                layout.Error = QStringLiteral("not PCM");
                return layout;
            }
            layout.Channels = qFromLittleEndian<quint16>(body + 2);
            layout.Rate = int(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
        }
        at += 8 + length + (length & 1);
    }
    layout.Error = QStringLiteral("no data chunk");
    return layout;
}

// The whole frames of `bytes`, samples of the layout's format.
inline WavSound wavSamples(const WavLayout& layout, const char* bytes, qsizetype size)
{
    WavSound sound;
    sound.Error = layout.Error;
    sound.Rate = layout.Rate;
    sound.Channels = layout.Channels;
    if (!layout.Error.isEmpty())
        return sound;
    const qsizetype whole = size / layout.FrameBytes() * layout.FrameBytes();
    sound.Samples.reserve(size_t(whole / 2));
    for (qsizetype i = 0; i + 1 < whole; i += 2)
        sound.Samples.push_back(float(qFromLittleEndian<qint16>(bytes + i)));
    return sound;
}

inline WavSound readWav(const QByteArray& wav)
{
    const WavLayout layout = wavLayout(wav, wav.size());
    return wavSamples(layout, wav.constData() + layout.DataAt, layout.DataLength);
}

// The stretch of a WAV file from `from` seconds on, `length` seconds long
// (as far as there are): only those bytes are read, of a file that may be
// long and still growing.
inline WavSound readWavFile(const QString& path, double from = 0, double length = 1e9)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        WavSound none;
        none.Error = QStringLiteral("cannot be read");
        return none;
    }
    const WavLayout layout = wavLayout(file.read(4096), file.size());
    if (!layout.Error.isEmpty())
        return wavSamples(layout, nullptr, 0);
    const auto frameAt = [&](double seconds) {
        return std::clamp<qsizetype>(qsizetype(std::max(0.0, seconds) * layout.Rate), 0,
                                     layout.DataLength / layout.FrameBytes());
    };
    const qsizetype first = frameAt(from), last = frameAt(from + length);
    file.seek(layout.DataAt + first * layout.FrameBytes());
    const QByteArray bytes = file.read((last - first) * layout.FrameBytes());
    return wavSamples(layout, bytes.constData(), bytes.size());
}

// How many seconds a WAV file holds so far; 0 for no such file.
inline double wavSeconds(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const WavLayout layout = wavLayout(file.read(4096), file.size());
    return layout.Error.isEmpty() ? double(layout.DataLength / layout.FrameBytes()) / layout.Rate : 0;
}

// The energy of a sound in dB: the sum of its squared samples.
inline double energyDb(const WavSound& sound)
{
    double sum = 0;
    for (float s : sound.Samples)
        sum += double(s) * s;
    return 10 * std::log10(sum + 1);
}

// The level of a sound in dB below full scale: the RMS of its samples
// against a 16-bit sample's largest value (-inf for digital silence).
inline double levelDbfs(const WavSound& sound)
{
    double sum = 0;
    for (float s : sound.Samples)
        sum += double(s) * s;
    const double rms = sound.Samples.empty() ? 0 : std::sqrt(sum / double(sound.Samples.size()));
    return 20 * std::log10(rms / 32768.0);
}

// The loudness over time: the RMS of each 10 ms.
inline std::vector<double> envelope(const WavSound& sound)
{
    std::vector<double> frames;
    if (sound.Rate <= 0 || sound.Channels <= 0)
        return frames;
    const size_t perFrame = size_t(sound.Rate / 100) * size_t(sound.Channels);
    for (size_t first = 0; perFrame > 0 && first + perFrame <= sound.Samples.size(); first += perFrame) {
        double sum = 0;
        for (size_t i = first; i < first + perFrame; ++i)
            sum += double(sound.Samples[i]) * sound.Samples[i];
        frames.push_back(std::sqrt(sum / double(perFrame)));
    }
    return frames;
}

// Pearson's correlation of two series, the shorter padded with zeros.
inline double correlation(std::vector<double> a, std::vector<double> b)
{
    const size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i] / double(n);
        mb += b[i] / double(n);
    }
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Left against right in dB: 0 in the centre, far above 0 panned left.
inline double balanceDb(const WavSound& sound)
{
    if (sound.Channels != 2)
        return 0;
    double left = 0, right = 0;
    for (size_t i = 0; i + 1 < sound.Samples.size(); i += 2) {
        left += double(sound.Samples[i]) * sound.Samples[i];
        right += double(sound.Samples[i + 1]) * sound.Samples[i + 1];
    }
    return 10 * std::log10((left + 1) / (right + 1));
}

namespace soundcheck_detail {
inline void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}
}  // namespace soundcheck_detail

// The levels in dB of the 1/3-octave bands from 50 Hz to 12.5 kHz of both
// channels together, over the whole sound (Hann windows of 4096 frames,
// half overlapping).
inline std::vector<double> bandLevels(const WavSound& sound)
{
    constexpr size_t window = 4096;
    std::vector<double> power(window / 2, 0);
    const size_t frames = sound.Frames();
    for (size_t first = 0; sound.Rate > 0 && first + window <= frames; first += window / 2) {
        std::vector<std::complex<double>> block(window);
        for (size_t i = 0; i < window; ++i) {
            double mono = 0;
            for (int c = 0; c < sound.Channels; ++c)
                mono += sound.Samples[(first + i) * size_t(sound.Channels) + size_t(c)];
            block[i] = mono * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(window - 1)));
        }
        soundcheck_detail::fft(block);
        for (size_t k = 0; k < window / 2; ++k)
            power[k] += std::norm(block[k]);
    }
    std::vector<double> levels;
    for (int band = -13; band <= 11; ++band) {
        const double centre = 1000 * std::pow(2.0, band / 3.0);
        const double low = centre / std::pow(2.0, 1 / 6.0), high = centre * std::pow(2.0, 1 / 6.0);
        double sum = 0;
        for (size_t k = 1; k < window / 2 && sound.Rate > 0; ++k) {
            const double f = double(k) * sound.Rate / double(window);
            if (f >= low && f < high)
                sum += power[k];
        }
        levels.push_back(10 * std::log10(sum + 1));
    }
    return levels;
}

// How far apart two sounds' spectra are: the mean difference of their band
// levels in dB once their overall levels are made equal, over the bands
// where the first sounds (within 50 dB of its loudest band).
inline double spectralDistance(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty() || a.size() != b.size())
        return INFINITY;
    const double loudest = *std::max_element(a.begin(), a.end());
    double offset = 0;
    int used = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] > loudest - 50) {
            offset += a[i] - b[i];
            ++used;
        }
    offset /= std::max(used, 1);
    double distance = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] > loudest - 50)
            distance += std::fabs(a[i] - b[i] - offset);
    return distance / std::max(used, 1);
}
