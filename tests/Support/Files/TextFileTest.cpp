// Text files: lines in, strings and formatted text out.

#include "FilesTestSupport.h"

#include "Support/TextFile.h"

#include <cstdarg>
#include <fcntl.h>
#include <unistd.h>

using namespace Kadro::Support;
using namespace FilesTest;

namespace
{
    // Returns one pair per ReadLine call: its result and the string it left. The last pair
    // normally holds false, the call that found the end of the file.
    std::vector<std::pair<bool, std::string>> ReadLines(std::string const& in_path, std::string const& in_content)
    {
        WriteAll(in_path, in_content);
        TextFile file(kadro_wstring(in_path), OPENMODE_READONLY, nullptr, true);
        std::vector<std::pair<bool, std::string>> lines;
        // The limit of ten calls ends the test even if ReadLine never reports the end of the file.
        for (int i = 0; i < 10; ++i)
        {
            // Starting from "junk" shows that ReadLine replaces the string instead of appending,
            // and empties it at the end of the file.
            std::string line("junk");
            bool more = file.ReadLine(line);
            lines.emplace_back(more, line);
            if (!more)
                break;
        }
        return lines;
    }

    // WriteFormattedString takes a va_list, which a test cannot build from plain arguments, so
    // this wrapper does it.
    void WriteFormatted(TextFile& io_file, char const* in_format, ...)
    {
        va_list args;
        va_start(args, in_format);
        io_file.WriteFormattedString(in_format, args);
        va_end(args);
    }

    typedef std::vector<std::pair<bool, std::string>> Lines;
}

TEST(TextFileTest, ReadLine)
{
    TempDir temp;
    std::string path = temp.Path("t.txt");
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ((Lines{{true, "a"}, {true, "b"}, {false, ""}}), ReadLines(path, "a\nb"));
    // A final newline ends the last line and does not start an empty one, so this gives the same
    // pairs as the text without it.
    EXPECT_EQ((Lines{{true, "a"}, {true, "b"}, {false, ""}}), ReadLines(path, "a\nb\n"));
    EXPECT_EQ((Lines{{false, ""}}), ReadLines(path, ""));
    // Only the newline is removed. A carriage return before it remains part of the line.
    EXPECT_EQ((Lines{{true, "a\r"}, {true, "b"}, {false, ""}}), ReadLines(path, "a\r\nb"));
    EXPECT_EQ((Lines{{true, "a"}, {true, ""}, {true, "c"}, {false, ""}}), ReadLines(path, "a\n\nc\n"));
    EXPECT_EQ((Lines{{true, ""}, {false, ""}}), ReadLines(path, "\n"));

    // The repeating alphabet makes a lost or doubled piece visible. Dropping 4095 characters, for
    // example, would shift the rest by 13 letters, as 4095 mod 26 is 13.
    std::string longLine;
    for (int i = 0; i < 10000; ++i)
        longLine += static_cast<char>('a' + i % 26);
    // Lengths just around 4096 and well beyond it check that a line read in pieces is joined
    // again, and that a newline arriving alone in a later piece adds no empty line. The "x" line
    // shows that reading goes on at the right place.
    for (size_t size : {size_t(4094), size_t(4095), size_t(4096), size_t(10000)})
    {
        std::string line = longLine.substr(0, size);
        EXPECT_EQ((Lines{{true, line}, {true, "x"}, {false, ""}}), ReadLines(path, line + "\nx\n")) << size;
    }
}

TEST(TextFileTest, ReadLineRaisesOnAReadError)
{
    TempDir temp;
    std::string path = temp.Path("w.txt");
    FakeLogger log;
    // A write-only stream cannot be read: fgets fails with an error.
    TextFile file(kadro_wstring(path), OPENMODE_WRITE_NEW, &log, true);
    std::string line;
    Raised raised = Catch([&] { file.ReadLine(line); });
    EXPECT_EQ("IOErrorWContext", raised.m_key);
    // Stops the test here if the count is wrong, because the lines below index the parameters.
    ASSERT_EQ(3u, raised.m_parameters.size());
    EXPECT_EQ(path, raised.m_parameters[0]);
    EXPECT_EQ("fgets", raised.m_parameters[1]);
    ASSERT_EQ(1u, log.Errors().size());
    // The system's error text is taken from the exception, so the test does not depend on its
    // wording, only on the log and the exception agreeing.
    EXPECT_EQ("fgets() failed on \"" + path + "\": " + raised.m_parameters[2], log.Errors()[0].m_text);
    // The stream stays usable.
    file.WriteString("ok", 2);
    // The file is still open, so buffered text must be flushed before ReadAll can see it through
    // its own handle.
    file.Flush();
    EXPECT_EQ("ok", ReadAll(path));
}

TEST(TextFileTest, WriteStringFormattedAndLine)
{
    TempDir temp;
    std::string path = temp.Path("out.txt");
    {
        // The block closes the file at its end, so the content is read back only after everything
        // has been written.
        TextFile file(kadro_wstring(path), OPENMODE_APPEND, nullptr, true);
        // The file did not exist before, so these are the permissions it was created with: reading
        // and writing for the owner only.
        EXPECT_EQ(0600u, Permissions(path));
        file.WriteString("abc", 3);
        file.WriteLine();
        // The format gives "n=42 %", since the doubled percent sign prints one.
        WriteFormatted(file, "%s=%d %%", "n", 42);
        file.WriteLine();
        // Writing zero characters is allowed and adds nothing to the expected content.
        file.WriteString("", 0);
        file.Flush();
        EXPECT_EQ(IFile::ERRORMODE_RETURN_ERROR, file.GetErrorMode());
    }
    EXPECT_EQ("abc\nn=42 %\n", ReadAll(path));

    {
        TextFile file(kadro_wstring(path), OPENMODE_APPEND, nullptr, true);
        // Appending keeps what is there: 4 bytes of "abc" with its newline and 7 of the second
        // line make 11, and the single newline makes 12.
        int64_t before = file.GetSize();
        file.WriteLine();
        file.Flush();
        EXPECT_EQ(before + 1, file.GetSize());
    }
    EXPECT_EQ("abc\nn=42 %\n\n", ReadAll(path));
}

TEST(TextFileTest, WritingToAReadOnlyFileRaises)
{
    TempDir temp;
    std::string path = temp.Path("ro.txt");
    WriteAll(path, "data\n");
    FakeLogger log;
    TextFile file(kadro_wstring(path), OPENMODE_READONLY, &log, true);
    // WriteString raises although the file is in the mode that returns errors. The check of the
    // mode afterwards shows that the failed call did not leave it changed.
    Raised raised = Catch([&] { file.WriteString("x", 1); });
    EXPECT_EQ("BinaryFileRWError", raised.m_key);
    EXPECT_EQ(IFile::ERRORMODE_RETURN_ERROR, file.GetErrorMode());

    // Formatted output to a read-only stream fails in vfprintf or at the flush.
    raised = Catch(
        [&]
        {
            // The temporary string lives until the end of this full expression, so the pointer
            // from c_str stays valid during the call.
            WriteFormatted(file, "%s", std::string(10000, 'y').c_str());
            file.Flush();
        });
    EXPECT_TRUE(raised.m_key == "VFPrintFError" || raised.m_key == "IOErrorWContext") << raised.m_key;
    EXPECT_EQ("data\n", ReadAll(path));
}

TEST(TextFileTest, ExtendIsRefused)
{
    TempDir temp;
    std::string path = temp.Path("t.txt");
    WriteAll(path, "abc");
    FakeLogger log;
    TextFile file(kadro_wstring(path), OPENMODE_READWRITE, &log, true);
    // Even in the throwing mode Extend only logs an error and returns -1, for a size of zero as
    // well. Had it thrown, the test would fail on the uncaught exception.
    file.SetErrorMode(IFile::ERRORMODE_THROW);
    EXPECT_EQ(-1, file.Extend(100));
    EXPECT_EQ(-1, file.Extend(0));
    EXPECT_EQ(2u, log.Errors().size());
    EXPECT_EQ("TextFile", log.Errors()[0].m_class);
    EXPECT_EQ("Extend", log.Errors()[0].m_function);
    EXPECT_EQ("abc", ReadAll(path));
}

// Follows one file through positioned reads, writes, clearing and reopening, then covers a file
// that could not be opened.
TEST(TextFileTest, ForwardsToTheBinaryFile)
{
    TempDir temp;
    std::string path = temp.Path("t.txt");
    WriteAll(path, "0123456789");
    TextFile file(kadro_wstring(path), OPENMODE_READWRITE, nullptr, true);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(path, file.GetName().GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ(10, file.GetSize());
    // Seeking to 4 and reading 3 bytes gives "456" and leaves the position at 4 + 3 = 7.
    EXPECT_EQ(4, file.Seek(4, IFile::DIRECTION_FROM_START));
    char buffer[3];
    EXPECT_EQ(3, file.Read(buffer, 3));
    EXPECT_EQ("456", std::string(buffer, 3));
    EXPECT_EQ(7, file.GetPosition());
    // The write follows the read directly, with no seek in between by the caller.
    EXPECT_EQ(2, file.Write("ab", 2));
    file.Clear();
    EXPECT_EQ(0, file.GetSize());
    // The same object is opened again in another mode. The file was emptied before, so appending
    // "z" leaves just that letter.
    ASSERT_TRUE(file.ReOpen(OPENMODE_APPEND));
    file.WriteString("z", 1);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // Closing a file that is already closed must do nothing harmful.
    file.Close();
    EXPECT_EQ("z", ReadAll(path));

    // Open failures behave as the binary file's.
    TextFile missing(kadro_wstring(temp.Path("missing")), OPENMODE_READONLY, nullptr, false);
    // With false as the last constructor argument a failed open does not raise. The object exists
    // but is not open.
    EXPECT_FALSE(missing.IsOpen());
    std::string line;
    EXPECT_FALSE(missing.ReadLine(line));
    // The error mode decides how ReadLine treats a closed file: it returned false above, and
    // raises once the mode is changed.
    missing.SetErrorMode(IFile::ERRORMODE_THROW);
    EXPECT_EQ("BinaryFileNotOpen", Catch([&] { missing.ReadLine(line); }).m_key);
    EXPECT_EQ("BinaryFileNotOpen", Catch([&] { WriteFormatted(missing, "x"); }).m_key);
    // With true as the last argument the constructor itself raises, so no object comes into being.
    EXPECT_EQ("CannotOpenFile",
              Catch([&] { TextFile f(kadro_wstring(temp.Path("missing")), OPENMODE_READONLY, nullptr, true); }).m_key);
}

TEST(TextFileTest, AFormattingFailureIsReportedWithEscapedTexts)
{
    TempDir temp;
    // The name holds a double quote, a backslash and a real newline, the characters whose escaping
    // is tested.
    std::string path = temp.Path("we\"ird\\na\nme.txt");
    FakeLogger log;
    TextFile file(kadro_wstring(path), OPENMODE_WRITE_NEW, &log, true);
    // In the "C" locale a non-ASCII wide argument cannot be converted: vfprintf fails
    // without setting the stream's error indicator.
    Raised raised = Catch([&] { WriteFormatted(file, "%ls", L"caf\u00e9"); });
    EXPECT_EQ("VFPrintFError", raised.m_key);
    // Each of the three special characters becomes two: a backslash before the quote and before
    // the backslash, and a backslash with the letter n for the newline. The directory's own path
    // is used unescaped, so it must contain none of them.
    std::string escapedName = temp.Path("we\\\"ird\\\\na\\nme.txt");
    // strerror supplies the system's wording for the failed conversion, so the expected text is
    // not tied to one platform.
    EXPECT_EQ((std::vector<std::string>{escapedName, strerror(EILSEQ)}), raised.m_parameters);
    ASSERT_EQ(1u, log.Errors().size());
    // The log message quotes the format string as well as the escaped name, which the exception's
    // parameters leave out.
    EXPECT_EQ("vfprintf(\"" + escapedName + "\", \"%ls\", in_varArgs) failed: " + strerror(EILSEQ),
              log.Errors()[0].m_text);
    // The file stays usable.
    file.WriteString("ok", 2);
    file.Flush();
    EXPECT_EQ("ok", ReadAll(path));
}
