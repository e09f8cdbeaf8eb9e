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
};

// A data chunk whose length is not final yet (0, or past the end while the
// writer goes on) reads to the end of the file.
inline WavSound readWav(const QByteArray& wav)
{
    WavSound sound;
    if (!wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") {
        sound.Error = QStringLiteral("not a WAV file");
        return sound;
    }
    int bits = 0;
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        qsizetype length = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        const char* body = wav.constData() + at + 8;
        if (id == "data") {
            if (length == 0 || at + 8 + length > wav.size())
                length = wav.size() - at - 8;
            if (bits != 16 || sound.Channels <= 0 || sound.Rate <= 0) {
                sound.Error = QStringLiteral("not 16-bit PCM");
                return sound;
            }
            sound.Samples.reserve(size_t(length / 2));
            const qsizetype whole = length / (2 * sound.Channels) * 2 * sound.Channels;
            for (qsizetype i = 0; i + 1 < whole; i += 2)
                sound.Samples.push_back(float(qFromLittleEndian<qint16>(body + i)));
            return sound;
        }
        if (at + 8 + length > wav.size())
            break;
        if (id == "fmt " && length >= 16) {
            if (qFromLittleEndian<quint16>(body) != 1) {
                sound.Error = QStringLiteral("not PCM");
                return sound;
            }
            sound.Channels = qFromLittleEndian<quint16>(body + 2);
            sound.Rate = int(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
        }
        at += 8 + length + (length & 1);
    }
    sound.Error = QStringLiteral("no data chunk");
    return sound;
}

inline WavSound readWavFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        WavSound none;
        none.Error = QStringLiteral("cannot be read");
        return none;
    }
    return readWav(file.readAll());
}

// The energy of a sound in dB: the sum of its squared samples.
inline double energyDb(const WavSound& sound)
{
    double sum = 0;
    for (float s : sound.Samples)
        sum += double(s) * s;
    return 10 * std::log10(sum + 1);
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
