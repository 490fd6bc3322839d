/*
 * Finds an ini file in a short list of places and parses it into maps of sections, keys and
 * values. The first candidate that opens is the only one read; its lines are cut at comments,
 * trimmed, and taken as a section header or a key=value pair. The single-section overload runs the
 * multi-section one with a filter and hands over just the matching map. A missing file is reported
 * by returning false, while a malformed one throws with the file name and line number.
 */
#include "Support/IniFileConfigurationReader.h"

#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"
#include "Support/TextFile.h"
#include "Tools/KadroTrace.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            char const WHITE_SPACE[] = " \t\n\v\f\r";

            std::string TrimBytes(std::string const& in_text)
            {
                // Text made only of white space has no first character to keep and gives an empty
                // string. For "  ab " first is 2 and last is 3, so two characters are kept.
                size_t const first = in_text.find_first_not_of(WHITE_SPACE);
                if (std::string::npos == first)
                {
                    return std::string();
                }
                size_t const last = in_text.find_last_not_of(WHITE_SPACE);
                return in_text.substr(first, last - first + 1);
            }

            std::string IniTraceText(kadro_wstring const& in_text)
            {
                return in_text.IsNull() ? std::string("(null)")
                                        : in_text.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
            }

            /// Strips one pair of matching quotes; false for a value quoted wrongly.
            bool Unquote(std::string& io_value)
            {
                // A value shorter than two characters cannot hold a pair of quotes, so a lone
                // quote character is kept as it is.
                if (io_value.size() < 2)
                {
                    return true;
                }
                char const quote = io_value[0];
                if (('\'' != quote) && ('"' != quote))
                {
                    return true;
                }
                // The closing quote must be the only other occurrence of the quote character.
                if (io_value.find(quote, 1) != io_value.size() - 1)
                {
                    return false;
                }
                // 'abc' becomes abc and "" becomes an empty value. "abc without its end quote, or
                // "a"b" with an extra one, has already been refused above, while abc" passes
                // unchanged because only the first character decides whether a value is quoted.
                io_value = io_value.substr(1, io_value.size() - 2);
                return true;
            }

            // Returns an open file that the caller must close and delete, or null. A
            // ProductException is traced and counts as "not here", so the search moves on to the
            // next place; other exceptions pass through.
            TextFile* TryOpen(kadro_wstring const& in_path)
            {
                try
                {
                    TextFile* file = new TextFile(in_path, OPENMODE_READONLY, nullptr, false);
                    if (file->IsOpen())
                    {
                        return file;
                    }
                    delete file;
                }
                catch (ProductException const& e)
                {
                    Impl::TraceError("OpenIniFile", __FILE__, __LINE__, e);
                }
                return nullptr;
            }
        }

        IniFileConfigurationReader::IniFileConfigurationReader(bool in_keepKeyCase) : m_keepKeyCase(in_keepKeyCase) {}

        IniFileConfigurationReader::~IniFileConfigurationReader() {}

        // Builds the candidates in order of preference and returns the first that opens. For
        // app.ini with directory /opt/k and HOME set to /home/u they are /opt/k/app.ini,
        // /home/u/.app.ini and /etc/app.ini. Null means none of them opened, and otherwise the
        // caller owns the file.
        TextFile* IniFileConfigurationReader::OpenIniFile(kadro_wstring const& in_directory,
                                                          kadro_wstring const& in_fileName)
        {
            std::vector<kadro_wstring> candidates;
            // A bare file name would be looked up in the working directory, where a file
            // planted by someone else could name libraries to load: never searched.
            if (!in_directory.IsEmpty())
            {
                candidates.push_back(in_directory + kadro_wstring("/") + in_fileName);
            }
            char const* home = getenv("HOME");
            if ((nullptr != home) && ('\0' != home[0]))
            {
                candidates.push_back(kadro_wstring(home) + kadro_wstring("/.") + in_fileName);
            }
            candidates.push_back(kadro_wstring("/etc/") + in_fileName);

            for (kadro_wstring const& candidate : candidates)
            {
                KD_TRACE(4, "Trying \"%s\"", IniTraceText(candidate).c_str());
                TextFile* file = TryOpen(candidate);
                if (nullptr != file)
                {
                    return file;
                }
            }
            return nullptr;
        }

        // Adds to io_sections without clearing it: sections that are already there are merged
        // into, and a key that comes up again takes the later value. If the parse fails, pairs
        // stored before the bad line stay in the map.
        bool IniFileConfigurationReader::LoadConfiguration(SectionConfigurationMap& io_sections,
                                                           kadro_wstring const& in_directory,
                                                           kadro_wstring const& in_fileName,
                                                           kadro_wstring const* in_sectionFilter)
        {
            TextFile* file = OpenIniFile(in_directory, in_fileName);
            if (nullptr == file)
            {
                return false;
            }

            kadro_wstring filter;
            if (nullptr != in_sectionFilter)
            {
                // Section names from the file are upper-cased as well, so the filter has to be
                // folded the same way before the two are compared.
                filter = *in_sectionFilter;
                filter.ToUpper();
            }
            kadro_wstring currentSection;
            // The outer map's comparator is reused for matching section names and for each inner
            // map created below, so sections and keys follow the same ordering.
            SectionConfigurationMap::key_compare const compare = io_sections.key_comp();

            long long lineNumber = 0;
            bool failed = false;
            try
            {
                std::string line;
                while (file->ReadLine(line))
                {
                    ++lineNumber;
                    KD_TRACE(3, "Line=\"%s\"", line.c_str());

                    // The cut is made before quotes are looked at, so a value cannot contain # or
                    // ; even inside quotes. Path="a;b" shrinks to Path="a and then fails as
                    // wrongly quoted.
                    size_t const comment = line.find_first_of("#;");
                    std::string const rest = TrimBytes(std::string::npos == comment ? line : line.substr(0, comment));
                    if (rest.empty())
                    {
                        KD_TRACE(3, "Blank line");
                        continue;
                    }
                    if (('[' == rest[0]) && (']' == rest[rest.size() - 1]) && (rest.size() >= 2))
                    {
                        // The brackets are dropped but spaces just inside them stay part of the
                        // name. Pairs that come before the first header belong to the initial
                        // value of currentSection.
                        currentSection = kadro_wstring(rest.substr(1, rest.size() - 2));
                        currentSection.ToUpper();
                        KD_TRACE(3, "Section=\"%s\"", IniTraceText(currentSection).c_str());
                        continue;
                    }

                    size_t const equals = rest.find('=');
                    // The first equals sign splits the line, so a=b=c gives key a and value b=c. A
                    // line without one, or with nothing before it, ends the parse. This runs ahead
                    // of the section filter, so a bad line in an unwanted section also fails the
                    // load.
                    if ((std::string::npos == equals) || (0 == equals))
                    {
                        failed = true;
                        break;
                    }
                    std::string value = TrimBytes(rest.substr(equals + 1));
                    if (!Unquote(value))
                    {
                        KD_TRACE(1, "Value incorrectly quoted: %s", value.c_str());
                        failed = true;
                        break;
                    }
                    kadro_wstring key(TrimBytes(rest.substr(0, equals)));
                    key.Trim();
                    kadro_wstring const wideValue(value);
                    KD_TRACE(3, "Key=\"%s\" Value=\"%s\"", IniTraceText(key).c_str(), IniTraceText(wideValue).c_str());

                    if (nullptr != in_sectionFilter)
                    {
                        // Neither name ordering before the other means they are equal under the
                        // map's own comparator.
                        bool const match = !compare(currentSection, filter) && !compare(filter, currentSection);
                        KD_TRACE(3, "Curr=\"%s\" Filter=\"%s\" Result=%s", IniTraceText(currentSection).c_str(),
                                 IniTraceText(filter).c_str(), match ? "True" : "False");
                        if (!match)
                        {
                            continue;
                        }
                    }
                    if (!m_keepKeyCase)
                    {
                        key.ToUpper();
                    }
                    SectionConfigurationMap::iterator section = io_sections.find(currentSection);
                    if (io_sections.end() == section)
                    {
                        section = io_sections.insert(std::make_pair(currentSection, ConfigurationMap(compare))).first;
                    }
                    section->second[key] = Variant(wideValue);
                }
            }
            catch (...)
            {
                // An exception raised while reading or storing is turned into the same parse
                // error, so that the file is still closed and deleted below. The line number is
                // then that of the last line read.
                failed = true;
            }

            // The name is copied while the file still exists, because the error message needs it
            // after the delete.
            kadro_wstring const fileName = file->GetName();
            file->Close();
            delete file;

            if (failed)
            {
                KDTHROW(ProductException(LocalizableDiagnostic(
                    SUPPORT_ERROR, kadro_wstring("IniParseError"),
                    std::vector<kadro_wstring>{fileName, NumberConverter::ConvertIntNativeToWString(lineNumber)})));
            }
            return true;
        }

        bool IniFileConfigurationReader::LoadConfiguration(ConfigurationMap& out_section,
                                                           kadro_wstring const& in_directory,
                                                           kadro_wstring const& in_fileName,
                                                           kadro_wstring const* in_section)
        {
            kadro_wstring section;
            if (nullptr != in_section)
            {
                section = *in_section;
                section.ToUpper();
            }
            // Parsing goes into a local map, so out_section keeps its old content when no file is
            // found or the parse throws.
            SectionConfigurationMap sections(out_section.key_comp());
            if (!LoadConfiguration(sections, in_directory, in_fileName, &section))
            {
                return false;
            }
            // From here the file was read successfully. A section that does not occur in it leaves
            // out_section empty, and the result is still true.
            out_section.clear();
            SectionConfigurationMap::iterator const found = sections.find(section);
            if (sections.end() != found)
            {
                // Swapping also exchanges the comparators, which is harmless because the inner map
                // was built with the one taken from out_section.
                out_section.swap(found->second);
            }
            return true;
        }
    }
}
