/*
 * Exercises TVelWave on WAVE files: whether a file is valid, where its data chunk starts, its
 * duration from the data size and the bytes per second, and the ordered checks on a chosen sound
 * file. The helpers build little-endian RIFF files in memory and write them into the Media folder.
 * The cases cover padded chunks, sizes pointing past the end, non-regular files and the size
 * limit.
 */
#include "filtering/velwave.h"
#include "store/folders.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarvex;

namespace {

// RIFF stores sizes and rates as 32-bit little-endian values, so every size field goes through
// this helper.
QByteArray U32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A minimal PCM WAVE file; extra chunks go between "fmt " and "data".
QByteArray Wave(quint32 bytesPerSecond, const QByteArray& data, const QByteArray& extra = {},
                const char* fmtId = "fmt ")
{
    // The fmt body is 16 bytes: format tag 1, one channel, two 32-bit rates, block align 1 and 8
    // bits per sample.
    QByteArray fmt;
    fmt += QByteArray::fromHex("0100"
                               "0100"); // PCM, mono
    fmt += U32(bytesPerSecond);         // sample rate = bytes/s at 8 bits
    fmt += U32(bytesPerSecond);         // average bytes per second
    fmt += QByteArray::fromHex("0100"
                               "0800"); // block align 1, 8 bits
    // With no extra chunk the "data" header sits at byte 36 and its payload at 44: 12 bytes of
    // RIFF header, 8 of fmt header, 16 of fmt body, then 8 of data header.
    QByteArray body = "WAVE" + QByteArray(fmtId) + U32(quint32(fmt.size())) + fmt + extra + "data" +
                      U32(quint32(data.size())) + data;
    return "RIFF" + U32(quint32(body.size())) + body;
}

QString Write(const QString& name, const QByteArray& bytes)
{
    // Open and write results are not checked, so a failure to write shows up only in the
    // assertions that read the file back.
    const QString path = AppFolder("Media") + name;
    QDir().mkpath(AppFolder("Media"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

TEST(VelWave, BuiltInSoundIsValidAndLastsAbout191Seconds)
{
    CreateFolders();
    const QString path = DefaultAlertSoundPath();
    EXPECT_TRUE(TVelWave::IsValidWave(path));
    // DurationText rounds 21009 / 11025 ≈ 1.9056 to two decimals.
    EXPECT_NEAR(TVelWave::GetDuration(path), 21009.0 / 11025.0, 1e-9);
    EXPECT_EQ(TVelWave::DurationText(TVelWave::GetDuration(path)), "1.91 seconds");
}

TEST(VelWave, OddChunkIsPaddedBeforeData)
{
    // The LIST chunk declares 3 bytes, but RIFF pads odd chunks to an even length. The reader must
    // therefore skip 12 bytes, not 11, which puts "data" at 20 + 16 + 12 = 48. Then 4000 bytes at
    // 8000 per second give 0.5 s.
    const QByteArray extra = "LIST" + U32(3) + QByteArray("abc") + QByteArray(1, '\0');
    const QString path = Write("padded.wav", Wave(8000, QByteArray(4000, '\x80'), extra));
    EXPECT_TRUE(TVelWave::IsValidWave(path));
    EXPECT_EQ(TVelWave::FindDataChunk(path), 20 + 16 + 12);
    EXPECT_DOUBLE_EQ(TVelWave::GetDuration(path), 0.5);
}

TEST(VelWave, BrokenFilesAreRefusedWithoutReadingPastTheEnd)
{
    // 800 bytes at 8000 bytes per second make 0.1 s, the duration several cases below expect.
    const QByteArray good = Wave(8000, QByteArray(800, '\x80'));
    QByteArray hugeFmt = good;
    // Bytes 16 to 19 hold the fmt chunk size.
    hugeFmt.replace(16, 4, U32(0xFFFFFFF0u)); // fmt size pointing far past the file
    // A JUNK chunk with size 0xFFFFFFFF stands before "data", so stepping over it would land far
    // past the file's end.
    QByteArray hugeChunk = Wave(8000, {}, "JUNK" + U32(0xFFFFFFFFu));
    QByteArray zeroRate = Wave(0, QByteArray(10, '\x80'));
    struct TCase {
        const char* name;
        QByteArray bytes;
        bool valid;
        double duration;
    } cases[] = {
        {"empty.wav", QByteArray(), false, 0},
        {"short.wav", good.left(10), false, 0},
        {"nodata.wav", good.left(36), false, 0},
        {"hugefmt.wav", hugeFmt, false, 0},
        {"hugechunk.wav", hugeChunk, false, 0},
        // Not a WAVE file, but its length can still be measured.
        {"notwave.wav", QByteArray("RIFF\0\0\0\0AVI fmt ", 16) + good.mid(16), false, 0.1},
        {"lowercase.wav", Wave(8000, QByteArray(800, 1), {}, "FMT "), true, 0.1},
        {"zerorate.wav", zeroRate, true, 0},
        {"truncateddata.wav", good.left(good.size() - 2), true, 0.1},
    };
    // A few cases show how duration is computed. "truncateddata" still gives 0.1, so duration
    // comes from the declared data size, not the bytes present. A zero rate gives 0 instead of
    // dividing by it. "notwave" is refused as WAVE yet still measured. An upper-case "FMT " id is
    // accepted.
    for (const auto& c : cases) {
        const QString path = Write(c.name, c.bytes);
        EXPECT_EQ(TVelWave::IsValidWave(path), c.valid) << c.name;
        EXPECT_DOUBLE_EQ(TVelWave::GetDuration(path), c.duration) << c.name;
    }
    // A missing file gives -1 from FindDataChunk, and an empty path gives a zero duration.
    EXPECT_EQ(TVelWave::FindDataChunk(AppFolder("Media") + "missing.wav"), -1);
    EXPECT_EQ(TVelWave::GetDuration(""), 0);
}

TEST(VelWave, OnlyRegularFilesOfBoundedSizeAreRead)
{
    const QString media = AppFolder("Media");
    // A directory, a FIFO made with mkfifo, and a file one byte over MaxFileBytes must each be
    // refused by every call. For these, CheckSoundFile returns a non-empty message.
    QDir().mkpath(media + "folder.wav");
    const QString pipe = media + "pipe.wav";
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A valid header followed by a hole up to just past the limit (a sparse file).
    const QString huge = Write("huge.wav", Wave(8000, QByteArray(800, 1)));
    // Resizing leaves a hole, so the file exceeds the limit without those bytes being written.
    // Shrinking it to exactly MaxFileBytes later makes it valid again.
    ASSERT_TRUE(QFile::resize(huge, TVelWave::MaxFileBytes + 1));

    for (const QString& path : {media + "folder.wav", pipe, huge}) {
        EXPECT_FALSE(TVelWave::IsValidWave(path)) << path.toStdString();
        EXPECT_EQ(TVelWave::FindDataChunk(path), -1) << path.toStdString();
        EXPECT_EQ(TVelWave::GetDuration(path), 0) << path.toStdString();
        EXPECT_FALSE(TVelWave::CheckSoundFile(path).isEmpty()) << path.toStdString();
    }
    ASSERT_TRUE(QFile::resize(huge, TVelWave::MaxFileBytes));
    EXPECT_TRUE(TVelWave::IsValidWave(huge)) << "the limit itself is allowed";
}

TEST(VelWave, SoundFileChecksInOrder)
{
    const QString good = Write("good.wav", Wave(8000, QByteArray(80, 1)));
    const QString bad = Write("bad.wav", "not a wave file at all");
    const QString missing = AppFolder("Media") + "gone.wav";
    // The checks come in order: empty name, then extension, then existence, then format. So
    // "/x/alarm.mp3" fails on its extension even though it does not exist, and an upper-case .WAV
    // passes.
    EXPECT_EQ(TVelWave::CheckSoundFile(""), "Sound file file name cannot be an empty string");
    EXPECT_EQ(TVelWave::CheckSoundFile("/x/alarm.mp3"),
              "File \"alarm.mp3\" is not a \"Sound file\" file");
    EXPECT_EQ(TVelWave::CheckSoundFile(missing), "Cannot find Sound file file \"" + missing + "\"");
    EXPECT_EQ(TVelWave::CheckSoundFile(bad),
              "Sound file file \"" + bad + "\" has incorrect format");
    EXPECT_EQ(TVelWave::CheckSoundFile(good), "");
    const QString upper = Write("LOUD.WAV", Wave(8000, QByteArray(80, 1)));
    EXPECT_EQ(TVelWave::CheckSoundFile(upper), "");
}

} // namespace
