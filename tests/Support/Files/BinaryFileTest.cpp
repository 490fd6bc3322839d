// Binary files: the seven open modes, both error modes, positions, sizes and safe creation.

#include "FilesTestSupport.h"

#include "Support/BinaryFile.h"
#include "Support/SupportException.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Kadro::Support;
using namespace FilesTest;

namespace
{
    // GoogleTest builds a fresh fixture for each test, so every test starts with its own directory
    // and an empty log. Files get a pointer to m_log; those made in a test body are destroyed
    // before the fixture, so the logger outlives them.
    class BinaryFileTest : public ::testing::Test
    {
    protected:
        // Converts the path to the wide string the BinaryFile constructor takes. The on-disk
        // checks use m_temp.Path with the same name, so both sides speak of one file.
        kadro_wstring Name(std::string const& in_name) const { return kadro_wstring(m_temp.Path(in_name)); }

        // A file of the given content, opened in the given mode.
        BinaryFile* OpenWith(std::string const& in_name, std::string const& in_content,
                             FileOpenMode in_mode = OPENMODE_READWRITE)
        {
            // The content goes to disk before the open because OPENMODE_READONLY and
            // OPENMODE_READWRITE refuse a missing file. The last argument makes a failed open
            // raise, so a caller never receives a closed file. The caller owns the returned
            // object.
            WriteAll(m_temp.Path(in_name), in_content);
            return new BinaryFile(Name(in_name), in_mode, &m_log, true);
        }

        TempDir m_temp;
        FakeLogger m_log;
    };

    // One row per open mode, holding what SevenOpenModes expects of it. The read and write columns
    // describe separate opens of a file that holds "hello", so neither result influences the
    // other.
    struct ModeCase
    {
        FileOpenMode m_mode;
        // Also tells whether the open of a missing name succeeds at all: a mode that does not
        // create the file leaves the object closed.
        bool m_createsMissing;
        long long m_readCount;  // reading 10 bytes from a file holding "hello"
        bool m_readFails;       // the read reports a stream error
        long long m_writeCount; // writing "XY" right after opening
        // The content found under the name once the file is closed; nullptr means that no file has
        // that name any more.
        char const* m_afterWrite;
        // False for the swap mode, whose name is gone from the directory while the file is still
        // open.
        bool m_keepsName;
    };

    // The write columns show where a mode starts writing: READWRITE overwrites in place ("XYllo"),
    // READAPPEND reads from the start yet writes at the end ("helloXY"), and the _NEW modes drop
    // the old content first ("XY").
    const ModeCase MODE_CASES[] = {
        {OPENMODE_READONLY, false, 5, false, 0, "hello", true},
        {OPENMODE_WRITE_NEW, true, 0, true, 2, "XY", true},
        {OPENMODE_APPEND, true, 0, true, 2, "helloXY", true},
        {OPENMODE_READWRITE, false, 5, false, 2, "XYllo", true},
        {OPENMODE_READWRITE_NEW, true, 0, false, 2, "XY", true},
        {OPENMODE_READAPPEND, true, 5, false, 2, "helloXY", true},
        {OPENMODE_SWAP, true, 0, false, 2, nullptr, false},
    };
}

// Takes each mode through three independent opens: of a missing file, for a read, and for a write.
// The inner blocks close each file before the next step rewrites or inspects the path.
TEST_F(BinaryFileTest, SevenOpenModes)
{
    for (auto const& c : MODE_CASES)
    {
        SCOPED_TRACE(FileUtils::GetModeName(c.m_mode));
        std::string path = m_temp.Path("mode.bin");

        // A missing file: created 0600, or not opened.
        unlink(path.c_str());
        {
            // With false as the last argument a failed open gives a closed object and a log line
            // instead of an exception, so one check serves the modes that create and those that do
            // not.
            BinaryFile file(kadro_wstring(path), c.m_mode, &m_log, false);
            EXPECT_EQ(c.m_createsMissing, file.IsOpen());
            if (c.m_createsMissing && c.m_keepsName)
            {
                EXPECT_EQ(0600u, Permissions(path));
            }
            // Checked inside the block, while the file is still open: the name has to vanish on
            // opening, not on closing.
            if (!c.m_keepsName)
            {
                EXPECT_FALSE(Exists(path));
            }
        }

        // Reading an existing file.
        WriteAll(path, "hello");
        // The open of the missing file above logs an error in the modes that need an existing one;
        // without this the error count below would include it.
        m_log.m_lines.clear();
        {
            BinaryFile file(kadro_wstring(path), c.m_mode, &m_log, true);
            ASSERT_TRUE(file.IsOpen());
            char buffer[10];
            // Ten bytes are asked of a five-byte file, so a readable mode gives the short count 5.
            // Modes that empty the file on opening give 0, and so do the write-only ones, which
            // cannot read.
            EXPECT_EQ(c.m_readCount, file.Read(buffer, sizeof(buffer)));
            // With a count of 0 the buffer was never filled, so there is nothing to compare.
            if (c.m_readCount > 0)
            {
                EXPECT_EQ("hello", std::string(buffer, static_cast<size_t>(c.m_readCount)));
            }
            // A count of 0 alone does not tell an empty file from a failed read; the log does.
            // READWRITE_NEW returns 0 without an error, WRITE_NEW returns 0 with one.
            EXPECT_EQ(c.m_readFails ? 1u : 0u, m_log.Errors().size());
        }

        // Writing right after opening.
        WriteAll(path, "hello");
        m_log.m_lines.clear();
        {
            BinaryFile file(kadro_wstring(path), c.m_mode, &m_log, true);
            EXPECT_EQ(c.m_writeCount, file.Write("XY", 2));
            EXPECT_EQ(c.m_writeCount == 2 ? 0u : 1u, m_log.Errors().size());
            // Left out are the read-only mode, which wrote nothing, and the two write-only modes,
            // which cannot read. For the others the seek back is needed, as C streams require
            // repositioning between a write and a read.
            if (c.m_writeCount == 2 && c.m_mode != OPENMODE_WRITE_NEW && c.m_mode != OPENMODE_APPEND)
            {
                // Read back through the same stream.
                EXPECT_EQ(0, file.Seek(0, IFile::DIRECTION_FROM_START));
                char buffer[16];
                int64_t count = file.Read(buffer, sizeof(buffer));
                // The swap file has no m_afterWrite because it has no name to read by, but its own
                // stream must still give back the "XY" written to an emptied file.
                std::string expected = c.m_afterWrite ? c.m_afterWrite : "XY";
                EXPECT_EQ(expected, std::string(buffer, static_cast<size_t>(count)));
            }
        }
        // The file is closed by now, so buffered bytes have reached the disk. In the swap case the
        // name is missing although WriteAll had just created it: opening removed an existing
        // file's name as well.
        if (c.m_afterWrite)
        {
            EXPECT_EQ(c.m_afterWrite, ReadAll(path));
        }
        else
        {
            EXPECT_FALSE(Exists(path));
        }
        EXPECT_EQ(c.m_mode != OPENMODE_READONLY, BinaryFile::IsOpenedForWrite(c.m_mode));
    }
}

TEST_F(BinaryFileTest, ModeStrings)
{
    // OPENMODE_SWAP and OPENMODE_READWRITE_NEW share "w+b", so the string does not carry the whole
    // mode; the removal of the swap file's name has to come from the mode itself.
    const std::pair<FileOpenMode, char const*> strings[] = {
        {OPENMODE_READONLY, "rb"},   {OPENMODE_WRITE_NEW, "wb"},      {OPENMODE_APPEND, "ab"},
        {OPENMODE_READWRITE, "r+b"}, {OPENMODE_READWRITE_NEW, "w+b"}, {OPENMODE_READAPPEND, "a+b"},
        {OPENMODE_SWAP, "w+b"},
    };
    for (auto const& s : strings)
    {
        // Four chars hold the longest string, such as "r+b", and its terminator; GetModeString is
        // given no size, so a caller must supply at least that much.
        char mode[4];
        FileUtils::GetModeString(s.first, mode);
        EXPECT_STREQ(s.second, mode);
    }
    char mode[4];
    EXPECT_EQ("UnrecognizedOpenMode",
              Catch([&] { FileUtils::GetModeString(static_cast<FileOpenMode>(8), mode); }).m_key);
    EXPECT_EQ("UnrecognizedOpenMode",
              Catch([&] { FileUtils::GetModeString(static_cast<FileOpenMode>(0), mode); }).m_key);
}

// Plants a symbolic link where the file should be and checks that modes which write refuse to open
// it. Were the link followed, the "wb" and "w+b" modes would empty the target on opening, before
// any write.
TEST_F(BinaryFileTest, CreatedFilesAreOwnerOnlyCloseOnExecAndNeverReachedThroughALink)
{
    std::string victim = m_temp.Path("victim");
    WriteAll(victim, "precious");
    std::string link = m_temp.Path("link.log");
    ASSERT_EQ(0, symlink(victim.c_str(), link.c_str()));

    // OPENMODE_READONLY is missing from this list on purpose; it may follow a link, as checked
    // further down.
    for (FileOpenMode mode : {OPENMODE_WRITE_NEW, OPENMODE_APPEND, OPENMODE_READWRITE, OPENMODE_READWRITE_NEW,
                              OPENMODE_READAPPEND, OPENMODE_SWAP})
    {
        SCOPED_TRACE(FileUtils::GetModeName(mode));
        BinaryFile file(kadro_wstring(link), mode, &m_log, false);
        EXPECT_FALSE(file.IsOpen());
        // The same refusal with the raising flag set, and with a null logger, which the
        // constructor accepts.
        EXPECT_EQ("CannotOpenFile", Catch([&] { BinaryFile raising(kadro_wstring(link), mode, nullptr, true); }).m_key);
    }
    EXPECT_EQ("precious", ReadAll(victim));
    // The refused opens must leave the link in place too, also in swap mode, which otherwise
    // removes the name it opens.
    EXPECT_TRUE(Exists(link));

    // Reading through a link is allowed.
    BinaryFile reader(kadro_wstring(link), OPENMODE_READONLY, &m_log, true);
    char buffer[8];
    EXPECT_EQ(8, reader.Read(buffer, 8));

    BinaryFile created(Name("new.log"), OPENMODE_APPEND, &m_log, true);
    EXPECT_EQ(0600u, Permissions(m_temp.Path("new.log")));
    // F_GETFD reads the descriptor's own flags. FD_CLOEXEC closes the descriptor when the process
    // executes another program, so a child program does not inherit the file.
    int flags = fcntl(created.GetFD(), F_GETFD);
    EXPECT_TRUE(flags & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(reader.GetFD(), F_GETFD) & FD_CLOEXEC);
}

// Opening for write makes the last directory of the path, with owner-only permissions, but does
// not build a longer chain.
TEST_F(BinaryFileTest, OpeningCreatesOneMissingDirectoryLevel)
{
    std::string path = m_temp.Path("logs/drv.log");
    BinaryFile file(kadro_wstring(path), OPENMODE_WRITE_NEW, &m_log, false);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(0700u, Permissions(m_temp.Path("logs")));
    EXPECT_EQ(0600u, Permissions(path));

    // Both "a" and "a/b" are missing, one level more than an open creates. This raises even with
    // throwOnFailure false, whereas an ordinary failed open with that flag leaves a closed object.
    std::string deep = m_temp.Path("a/b/drv.log");
    for (bool throwOnFailure : {false, true})
    {
        Raised raised = Catch([&] { BinaryFile f(kadro_wstring(deep), OPENMODE_APPEND, &m_log, throwOnFailure); });
        EXPECT_EQ("CannotOpenFile", raised.m_key);
        EXPECT_EQ((std::vector<std::string>{deep, "2"}), raised.m_parameters);
    }
    // A read-only open creates nothing.
    BinaryFile reader(kadro_wstring(m_temp.Path("c/x")), OPENMODE_READONLY, &m_log, false);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(Exists(m_temp.Path("c")));
}

TEST_F(BinaryFileTest, OpenFailures)
{
    // An empty name is treated as a wrong argument rather than a failed open, so it raises under
    // both settings of the flag.
    for (bool throwOnFailure : {false, true})
        EXPECT_EQ("InvalidFileName",
                  Catch([&] { BinaryFile f(kadro_wstring(""), OPENMODE_READONLY, &m_log, throwOnFailure); }).m_key);

    // The same missing file is opened twice, raising and not raising. Both reports carry the file
    // name and the system's text for ENOENT: as the exception's parameters here, within one log
    // line below.
    std::string missing = m_temp.Path("missing");
    Raised raised = Catch([&] { BinaryFile f(kadro_wstring(missing), OPENMODE_READONLY, &m_log, true); });
    EXPECT_EQ("CannotOpenFile", raised.m_key);
    ASSERT_EQ(2u, raised.m_parameters.size());
    EXPECT_EQ(missing, raised.m_parameters[0]);
    EXPECT_EQ(strerror(ENOENT), raised.m_parameters[1]);

    m_log.m_lines.clear();
    BinaryFile closed(kadro_wstring(missing), OPENMODE_READONLY, &m_log, false);
    EXPECT_FALSE(closed.IsOpen());
    ASSERT_EQ(1u, m_log.Errors().size());
    EXPECT_EQ("Failed to open file \"" + missing + "\": " + strerror(ENOENT), m_log.Errors()[0].m_text);
    EXPECT_EQ("Kadro::Support", m_log.Errors()[0].m_namespace);
    EXPECT_EQ("BinaryFile", m_log.Errors()[0].m_class);

    // A directory.
    m_log.m_lines.clear();
    BinaryFile dir(kadro_wstring(m_temp.Root()), OPENMODE_READONLY, &m_log, false);
    EXPECT_FALSE(dir.IsOpen());
    ASSERT_EQ(1u, m_log.Errors().size());
    // Position 0 means that the message starts with this text; the reason after the colon is left
    // open. The raising form has its own key for a directory, with the name as its sole parameter.
    EXPECT_EQ(0u, m_log.Errors()[0].m_text.find("Failed to open file \"" + m_temp.Root() + "\": "));
    raised = Catch([&] { BinaryFile f(kadro_wstring(m_temp.Root()), OPENMODE_READONLY, &m_log, true); });
    EXPECT_EQ("CannotOpenFileIsDir", raised.m_key);
    EXPECT_EQ((std::vector<std::string>{m_temp.Root()}), raised.m_parameters);
}

// Each operation on a closed file reports the failure in the way the current error mode asks: -1
// or false with one log line, or an exception. The error mode can still be changed after Close.
TEST_F(BinaryFileTest, ClosedFileFollowsTheErrorMode)
{
    std::unique_ptr<BinaryFile> file(OpenWith("f", "abc"));
    file->Close();
    EXPECT_FALSE(file->IsOpen());
    std::string name = m_temp.Path("f");
    char buffer[4];

    m_log.m_lines.clear();
    EXPECT_EQ(-1, file->Read(buffer, 4));
    EXPECT_EQ(-1, file->Write(buffer, 4));
    EXPECT_EQ(-1, file->Seek(0, IFile::DIRECTION_FROM_START));
    EXPECT_EQ(-1, file->GetPosition());
    EXPECT_EQ(-1, file->Extend(10));
    EXPECT_FALSE(file->ReOpen(OPENMODE_READONLY));
    // Six failing calls, six lines: a failure is logged once, even where an operation might be
    // built on another one.
    ASSERT_EQ(6u, m_log.Errors().size());
    for (auto const& line : m_log.Errors())
        EXPECT_EQ("File \"" + name + "\" is not open!", line.m_text);
    // Size 0 on a closed file touches nothing.
    EXPECT_EQ(0, file->Read(buffer, 0));

    file->SetErrorMode(IFile::ERRORMODE_THROW);
    Raised raised = Catch([&] { file->Read(buffer, 4); });
    EXPECT_EQ("BinaryFileNotOpen", raised.m_key);
    EXPECT_EQ((std::vector<std::string>{"Kadro::Support", "BinaryFile", "Read", name}), raised.m_parameters);
    // Parameter 2 is the name of the method that was called, so the reports of different
    // operations can be told apart.
    EXPECT_EQ("Write", Catch([&] { file->Write(buffer, 4); }).m_parameters.at(2));
    EXPECT_EQ("Seek", Catch([&] { file->Seek(1, IFile::DIRECTION_FORWARD); }).m_parameters.at(2));
    EXPECT_EQ("ReOpen", Catch([&] { file->ReOpen(OPENMODE_READONLY); }).m_parameters.at(2));

    // Flush on a closed file raises in both modes.
    EXPECT_EQ("BinaryFileNotOpen", Catch([&] { file->Flush(); }).m_key);
    file->SetErrorMode(IFile::ERRORMODE_RETURN_ERROR);
    EXPECT_EQ("Flush", Catch([&] { file->Flush(); }).m_parameters.at(2));
}

TEST_F(BinaryFileTest, ArgumentChecks)
{
    std::unique_ptr<BinaryFile> file(OpenWith("f", "abcd"));
    std::string name = m_temp.Path("f");
    char buffer[4];

    m_log.m_lines.clear();
    // Size 0 returns 0 and is no failure to the caller, yet it still leaves an error line in the
    // log.
    EXPECT_EQ(0, file->Read(buffer, 0));
    EXPECT_EQ(0, file->Write(buffer, 0));
    ASSERT_EQ(2u, m_log.Errors().size());
    EXPECT_EQ("in_size(0) <= 0 on \"" + name + "\"", m_log.Errors()[0].m_text);

    m_log.m_lines.clear();
    // The null check comes before the size check: a null buffer gives -1 even with size 0, which
    // would otherwise give 0.
    EXPECT_EQ(-1, file->Read(nullptr, 0));
    EXPECT_EQ(-1, file->Write(nullptr, 4));
    EXPECT_EQ(-1, file->Read(buffer, -1));
    ASSERT_EQ(3u, m_log.Errors().size());
    EXPECT_EQ("!in_buffer on \"" + name + "\"", m_log.Errors()[0].m_text);
    EXPECT_EQ("in_size(-1) <= 0 on \"" + name + "\"", m_log.Errors()[2].m_text);

    file->SetErrorMode(IFile::ERRORMODE_THROW);
    EXPECT_EQ(0, file->Read(buffer, 0)); // size 0 never raises
    Raised raised = Catch([&] { file->Read(nullptr, 4); });
    EXPECT_EQ("BinaryFileRWNullBuffer", raised.m_key);
    EXPECT_EQ((std::vector<std::string>{"Kadro::Support", "BinaryFile", "Read", name}), raised.m_parameters);
    raised = Catch([&] { file->Write(buffer, -7); });
    EXPECT_EQ("BinaryFileNegSize", raised.m_key);
    // The size error adds the offending size as a fifth parameter to the four that the null-buffer
    // error has.
    EXPECT_EQ((std::vector<std::string>{"Kadro::Support", "BinaryFile", "Write", name, "-7"}), raised.m_parameters);
    // Nothing moved.
    EXPECT_EQ(0, file->GetPosition());
}

TEST_F(BinaryFileTest, ErrorModesAndTheExceptionEnabler)
{
    std::unique_ptr<BinaryFile> file(OpenWith("f", "abcd"));
    // OpenWith passed true for raising, yet the mode is ERRORMODE_RETURN_ERROR: the constructor's
    // flag governs the opening alone, not later operations.
    EXPECT_EQ(IFile::ERRORMODE_RETURN_ERROR, file->GetErrorMode());
    // The value 2 is neither error mode. The call raises even though the file is in the returning
    // mode, and the mode in force stays as it was.
    Raised raised = Catch([&] { file->SetErrorMode(static_cast<IFile::ErrorMode>(2)); });
    EXPECT_TRUE(raised.m_raised);
    EXPECT_EQ(2u, raised.m_parameters.size());
    EXPECT_EQ("PlatformAbstraction/BinaryFile", raised.m_parameters.at(0));
    EXPECT_EQ(IFile::ERRORMODE_RETURN_ERROR, file->GetErrorMode());
    EXPECT_THROW(file->SetErrorMode(static_cast<IFile::ErrorMode>(2)), InvalidArgumentException);

    char buffer[4];
    try
    {
        // The enabler switches the file to raising for its own lifetime. The exception from Read
        // unwinds the block, so its destructor has run before the mode is checked after the catch.
        IFile::ExceptionEnabler enabler(*file);
        EXPECT_EQ(IFile::ERRORMODE_THROW, file->GetErrorMode());
        file->Read(nullptr, 4);
        FAIL() << "no raise inside the enabler";
    }
    catch (ErrorException const&)
    {
    }
    EXPECT_EQ(IFile::ERRORMODE_RETURN_ERROR, file->GetErrorMode());
    EXPECT_EQ(-1, file->Read(nullptr, 4));

    // Starting from ERRORMODE_THROW shows that the enabler puts back the mode it found, rather
    // than simply setting ERRORMODE_RETURN_ERROR.
    file->SetErrorMode(IFile::ERRORMODE_THROW);
    {
        IFile::ExceptionEnabler enabler(*file);
    }
    EXPECT_EQ(IFile::ERRORMODE_THROW, file->GetErrorMode());
    (void)buffer;
}

// Reaching the end gives a short count and then 0, with no error line and no exception in either
// mode.
TEST_F(BinaryFileTest, EndOfFileIsNoFailureAndIsClearedForLaterReads)
{
    for (auto mode : {IFile::ERRORMODE_RETURN_ERROR, IFile::ERRORMODE_THROW})
    {
        std::unique_ptr<BinaryFile> file(OpenWith("f", "abcd", OPENMODE_READONLY));
        file->SetErrorMode(mode);
        m_log.m_lines.clear();
        char buffer[10];
        EXPECT_EQ(4, file->Read(buffer, 10));
        EXPECT_EQ(0, file->Read(buffer, 10));
        EXPECT_TRUE(m_log.Errors().empty());
        // Another writer appends; the same stream sees it.
        FILE* other = fopen(m_temp.Path("f").c_str(), "ab");
        // A C stream remembers that it met the end of the file. Unless Read clears that state,
        // later reads could keep returning 0 although the file has grown. The fclose comes first
        // so that "ef" is on disk before the next read.
        fputs("ef", other);
        fclose(other);
        EXPECT_EQ(2, file->Read(buffer, 10));
        EXPECT_EQ("ef", std::string(buffer, 2));
    }
}

// ReadFully delivers the whole size or raises, unlike Read, which returns 4 when asked for 10
// bytes of this file.
TEST_F(BinaryFileTest, ReadFully)
{
    std::unique_ptr<BinaryFile> file(OpenWith("f", "abcd", OPENMODE_READONLY));
    char buffer[10];
    EXPECT_EQ(4, file->Read(buffer, 10));
    file->Seek(0, IFile::DIRECTION_FROM_START);
    Raised raised = Catch([&] { file->ReadFully(buffer, 10); });
    EXPECT_EQ("ReadFullyEOF", raised.m_key);
    EXPECT_EQ((std::vector<std::string>{"10", m_temp.Path("f"), "0", "4"}), raised.m_parameters);
    // The file was in the returning mode when ReadFully raised, and it is still in that mode
    // afterwards.
    EXPECT_EQ(IFile::ERRORMODE_RETURN_ERROR, file->GetErrorMode());

    // From position 1 the three bytes asked for end exactly at the end of the file, which is
    // enough. The size 0 read after it succeeds too, though nothing is left.
    file->Seek(1, IFile::DIRECTION_FROM_START);
    file->ReadFully(buffer, 3);
    EXPECT_EQ("bcd", std::string(buffer, 3));
    file->ReadFully(buffer, 0);
}

// Seek returns the new absolute position. BACKWARD takes a positive distance, while an offset from
// the end is negative to move back: in 20 bytes, 12 - 5 = 7, 7 + 3 = 10 and 20 - 3 = 17.
TEST_F(BinaryFileTest, Seek)
{
    std::unique_ptr<BinaryFile> file(OpenWith("f", std::string(20, 'x')));
    EXPECT_EQ(12, file->Seek(12, IFile::DIRECTION_FROM_START));
    EXPECT_EQ(7, file->Seek(5, IFile::DIRECTION_BACKWARD));
    EXPECT_EQ(10, file->Seek(3, IFile::DIRECTION_FORWARD));
    EXPECT_EQ(17, file->Seek(-3, IFile::DIRECTION_FROM_END));
    EXPECT_EQ(0, file->Seek(0, IFile::DIRECTION_FROM_START));

    file->Seek(9, IFile::DIRECTION_FROM_START);
    m_log.m_lines.clear();
    // Moving backward negates the offset, and INT64_MIN has no positive counterpart in 64 bits.
    // The call is refused before anything moves, so the position stays 9.
    EXPECT_EQ(-1, file->Seek(INT64_MIN, IFile::DIRECTION_BACKWARD));
    EXPECT_EQ(9, file->GetPosition());
    ASSERT_EQ(1u, m_log.Errors().size());
    EXPECT_EQ("BinaryFile::Seek( -9223372036854775808, DIRECTION_BACKWARD) (called on file \"" + m_temp.Path("f") +
                  "\") is not supported, as the negation of -9223372036854775808 is not a valid kadro_int64",
              m_log.Errors()[0].m_text);

    // A target before the start of the file fails as well and leaves the position alone.
    EXPECT_EQ(-1, file->Seek(-1, IFile::DIRECTION_FROM_START));
    EXPECT_EQ(9, file->GetPosition());

    file->SetErrorMode(IFile::ERRORMODE_THROW);
    Raised raised = Catch([&] { file->Seek(INT64_MIN, IFile::DIRECTION_BACKWARD); });
    EXPECT_EQ("BinaryFileSeekCannotNegateINT64MIN", raised.m_key);
    EXPECT_EQ((std::vector<std::string>{"Kadro::Support::BinaryFile", "-9223372036854775808"}), raised.m_parameters);
    raised = Catch([&] { file->Seek(-5, IFile::DIRECTION_FROM_START); });
    EXPECT_EQ("BinaryFileSeekError", raised.m_key);
    // The checks pin the method, the offset and the C name of the seek origin; parameters 1 and 4
    // are left open.
    ASSERT_EQ(5u, raised.m_parameters.size());
    EXPECT_EQ("Seek", raised.m_parameters[0]);
    EXPECT_EQ("-5", raised.m_parameters[2]);
    EXPECT_EQ("SEEK_SET", raised.m_parameters[3]);
}

// Extend takes the wanted total size, not an amount to add: 100 on a 10-byte file appends 90 zero
// bytes. Clear cuts the file to nothing.
TEST_F(BinaryFileTest, ExtendAndClear)
{
    std::unique_ptr<BinaryFile> file(OpenWith("f", "0123456789"));
    EXPECT_EQ(100, file->Extend(100));
    EXPECT_EQ(100, file->GetSize());
    EXPECT_EQ(0, file->GetPosition());
    std::string content = ReadAll(m_temp.Path("f"));
    EXPECT_EQ("0123456789" + std::string(90, '\0'), content);

    // OpenWith runs before reset destroys the old object, so for a moment two BinaryFiles are open
    // on the same path. The old one holds no unwritten data that could reach the new content.
    file.reset(OpenWith("f", "0123456789"));
    file->Seek(4, IFile::DIRECTION_FROM_START);
    // Extending to the present size is allowed and changes no byte, but the position still goes
    // from 4 to the start.
    EXPECT_EQ(10, file->Extend(10));
    EXPECT_EQ(0, file->GetPosition());
    EXPECT_EQ(10, file->GetSize());

    m_log.m_lines.clear();
    EXPECT_EQ(-1, file->Extend(5));
    // After a refused Extend the position is at the end, 10, and not at the start as after a
    // successful one. A caller that goes on using the file has to seek.
    EXPECT_EQ(10, file->GetPosition());
    EXPECT_EQ(10, file->GetSize());
    ASSERT_EQ(1u, m_log.Errors().size());
    EXPECT_EQ("in_size(5) < size(10) for file \"" + m_temp.Path("f") + "\"", m_log.Errors()[0].m_text);
    EXPECT_EQ(-1, file->Extend(-1));

    file->SetErrorMode(IFile::ERRORMODE_THROW);
    Raised raised = Catch([&] { file->Extend(5); });
    EXPECT_EQ("BinaryFileExtendTooSmall", raised.m_key);
    EXPECT_EQ((std::vector<std::string>{"Kadro::Support::BinaryFile", "5", m_temp.Path("f"), "10"}),
              raised.m_parameters);

    for (auto mode : {IFile::ERRORMODE_RETURN_ERROR, IFile::ERRORMODE_THROW})
    {
        file.reset(OpenWith("f", "0123456789"));
        file->SetErrorMode(mode);
        file->Seek(3, IFile::DIRECTION_FROM_START);
        file->Clear();
        EXPECT_EQ(0, file->GetSize());
        EXPECT_EQ(0, file->GetPosition());
        // Clear works the same in both modes and leaves the mode as it was.
        EXPECT_EQ(mode, file->GetErrorMode());
        EXPECT_EQ("", ReadAll(m_temp.Path("f")));
    }

    // A read-only file cannot be cut: Clear raises whatever the mode.
    file.reset(OpenWith("f", "0123456789", OPENMODE_READONLY));
    raised = Catch([&] { file->Clear(); });
    EXPECT_EQ("BinaryFileFTruncateError", raised.m_key);
    // The method named is TruncateAtCurrent, as Clear does its cutting through it. The mode is
    // back to returning even after this raise.
    EXPECT_EQ("TruncateAtCurrent", raised.m_parameters.at(2));
    EXPECT_EQ(IFile::ERRORMODE_RETURN_ERROR, file->GetErrorMode());
}

// The byte at the position is the first to go: from position 4, bytes 0 to 3 remain.
TEST_F(BinaryFileTest, TruncateAtCurrentCutsAtThePosition)
{
    std::unique_ptr<BinaryFile> file(OpenWith("f", "0123456789"));
    file->Seek(4, IFile::DIRECTION_FROM_START);
    file->TruncateAtCurrent();
    EXPECT_EQ(4, file->GetSize());
    EXPECT_EQ("0123", ReadAll(m_temp.Path("f")));
}

TEST_F(BinaryFileTest, SwapFiles)
{
    std::string path = m_temp.Path("swap.bin");
    BinaryFile file(kadro_wstring(path), OPENMODE_SWAP, &m_log, true);
    ASSERT_TRUE(file.IsOpen());
    // The name is gone but the file stays usable through its open descriptor; the system frees the
    // data when the last descriptor is closed.
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(5, file.Write("hello", 5));
    EXPECT_EQ(0, file.Seek(0, IFile::DIRECTION_FROM_START));
    char buffer[5];
    file.ReadFully(buffer, 5);
    EXPECT_EQ("hello", std::string(buffer, 5));

    m_log.m_lines.clear();
    // ReOpen works by name, and a swap file has none to find again. The refusal must leave the
    // present stream open, since closing it would lose the data.
    EXPECT_FALSE(file.ReOpen(OPENMODE_READWRITE));
    ASSERT_EQ(1u, m_log.Errors().size());
    EXPECT_EQ("m_shouldDeleteOnClose on \"" + path + "\"", m_log.Errors()[0].m_text);
    file.SetErrorMode(IFile::ERRORMODE_THROW);
    Raised raised = Catch([&] { file.ReOpen(OPENMODE_READWRITE); });
    EXPECT_EQ("BinaryFileReOpenSwapFile", raised.m_key);
    EXPECT_EQ((std::vector<std::string>{path}), raised.m_parameters);
    EXPECT_TRUE(file.IsOpen());

    // Another file now takes the name; Delete of the swap file must leave it alone.
    WriteAll(path, "other");
    m_log.m_lines.clear();
    file.Delete();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ("other", ReadAll(path));
    EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(BinaryFileTest, ReOpenAndDelete)
{
    std::string path = m_temp.Path("f");
    BinaryFile file(kadro_wstring(path), OPENMODE_WRITE_NEW, &m_log, true);
    EXPECT_EQ(3, file.Write("abc", 3));
    file.Flush();
    // The reopened file starts at position 0 and holds "abc", which the Flush had already sent to
    // disk.
    ASSERT_TRUE(file.ReOpen(OPENMODE_READONLY));
    char buffer[3];
    file.ReadFully(buffer, 3);
    EXPECT_EQ("abc", std::string(buffer, 3));
    file.Flush(); // read-only now: nothing to do
    EXPECT_TRUE(fcntl(file.GetFD(), F_GETFD) & FD_CLOEXEC);
    // An unknown mode raises although the file is in the returning mode, and the file can still be
    // reopened afterwards.
    EXPECT_EQ("UnrecognizedOpenMode", Catch([&] { file.ReOpen(static_cast<FileOpenMode>(9)); }).m_key);

    ASSERT_TRUE(file.ReOpen(OPENMODE_APPEND));
    EXPECT_EQ(2, file.Write("de", 2));
    // The file is still open when ReadAll reads it by path, so the two bytes have to leave the
    // stream's buffer first. The result "abcde" shows that append mode kept "abc".
    file.Flush();
    EXPECT_EQ("abcde", ReadAll(path));

    file.Delete();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(Exists(path));

    // Deleting a file whose name is already gone only reports it.
    BinaryFile again(kadro_wstring(path), OPENMODE_WRITE_NEW, &m_log, true);
    // Removes the name while the file is open. Delete then closes the file, and the failing unlink
    // costs one log line but raises nothing.
    unlink(path.c_str());
    m_log.m_lines.clear();
    again.Delete();
    EXPECT_FALSE(again.IsOpen());
    ASSERT_EQ(1u, m_log.Errors().size());
    EXPECT_EQ("DoDelete", m_log.Errors()[0].m_function);
    EXPECT_EQ("", m_log.Errors()[0].m_namespace);
    EXPECT_EQ("unlink(\"" + path + "\") failed: " + strerror(ENOENT), m_log.Errors()[0].m_text);
}

// The name is looked up again on ReOpen, so the check for a link has to be repeated there;
// OPENMODE_WRITE_NEW would empty the target if it were followed.
TEST_F(BinaryFileTest, ReOpenDoesNotFollowALinkPlantedAfterOpening)
{
    std::string path = m_temp.Path("f.log");
    std::string victim = m_temp.Path("victim");
    WriteAll(victim, "precious");
    BinaryFile file(kadro_wstring(path), OPENMODE_APPEND, &m_log, true);
    unlink(path.c_str());
    ASSERT_EQ(0, symlink(victim.c_str(), path.c_str()));
    m_log.m_lines.clear();
    EXPECT_FALSE(file.ReOpen(OPENMODE_WRITE_NEW));
    EXPECT_EQ(1u, m_log.Errors().size());
    EXPECT_EQ("precious", ReadAll(victim));
}

// Each logger is limited to one level. The blocks close the files before the lines are counted, so
// the counts also show that closing adds no line of its own.
TEST_F(BinaryFileTest, RoutineLinesReachTheLoggerByLevel)
{
    FakeLogger debug(LOG_DEBUG);
    {
        BinaryFile file(Name("f"), OPENMODE_WRITE_NEW, &debug, true);
        file.Write("x", 1);
    }
    ASSERT_FALSE(debug.m_lines.empty());
    EXPECT_EQ(5, debug.m_lines[0].m_level);
    EXPECT_EQ("opening file \"" + m_temp.Path("f") + "\" with openmode=OPENMODE_WRITE_NEW", debug.m_lines[0].m_text);
    EXPECT_EQ(1u, debug.m_lines.size()); // the write's trace line needs the Trace level

    FakeLogger trace(LOG_TRACE);
    {
        BinaryFile file(Name("f"), OPENMODE_READONLY, &trace, true);
        char buffer[1];
        file.Read(buffer, 1);
        // Silences the second read. The two lines expected are therefore the one for opening and
        // the one for the first read.
        file.SuppressRoutineLogging();
        file.Read(buffer, 1);
    }
    ASSERT_EQ(2u, trace.m_lines.size());
    EXPECT_EQ(6, trace.m_lines[1].m_level);
    EXPECT_EQ("Read", trace.m_lines[1].m_function);
    // Just the start of the line is compared; what follows "io_buffer=" is left open.
    EXPECT_EQ(0u, trace.m_lines[1].m_text.find("io_buffer="));

    // With logging off even a failed open leaves no line, so IsOpen is the caller's one sign of
    // the failure.
    FakeLogger off(LOG_OFF);
    BinaryFile missing(Name("missing"), OPENMODE_READONLY, &off, false);
    EXPECT_TRUE(off.m_lines.empty());
}

TEST_F(BinaryFileTest, UnsafeSharedObjectCounts)
{
    // The count starts at 0, as two Retain calls make it 2. The object must come from new, because
    // the Release that brings the count back to 0 deletes it; the pointer must not be used after
    // that.
    BinaryFile* file = new BinaryFile(Name("f"), OPENMODE_WRITE_NEW, nullptr, true);
    file->Retain();
    file->Retain();
    EXPECT_EQ(2, file->GetRefCount());
    file->Release();
    EXPECT_EQ(1, file->GetRefCount());
    file->Release(); // deletes; ASan would see a leak otherwise
}
