/*
 * Builds message documents from the inside out as plain strings: entries become Error elements,
 * these fill a Package, and packages are joined under one Messages root. Tests can therefore
 * splice in broken or unusual XML at each level. The fixture then puts a document on disk in one
 * of two layouts, a directory per locale or a locale suffix on the file name.
 */
#ifndef KADRO_TESTS_DAZ_MESSAGEFILES_H
#define KADRO_TESTS_DAZ_MESSAGEFILES_H

// Message files written into temporary directories, and a fixture whose settings point
// ERRORMESSAGESPATH there.

#include "DAZTestSupport.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace DAZTest
{
    struct ErrorEntry
    {
        std::string key;
        std::string code;
        std::string text;
        // Pasted directly after the closing quote of NativeErrorCode, so a value has to begin with
        // a space, as in ' Component="Engine"'.
        std::string extraAttributes = "";
    };

    // Nothing is escaped: entities, CDATA sections and stray markup in an entry reach the parser
    // exactly as the test wrote them.
    inline std::string ErrorElement(ErrorEntry const& in_entry)
    {
        return "    <Error Key=\"" + in_entry.key + "\" NativeErrorCode=\"" + in_entry.code + "\"" +
               in_entry.extraAttributes + ">" + in_entry.text + "</Error>\n";
    }

    inline std::string PackageElement(std::string const& in_id, std::string const& in_defaultComponent,
                                      std::vector<ErrorEntry> const& in_errors)
    {
        std::string text = "  <Package ID=\"" + in_id + "\" DefaultComponent=\"" + in_defaultComponent + "\">\n";
        for (ErrorEntry const& entry : in_errors)
            text += ErrorElement(entry);
        return text + "  </Package>\n";
    }

    inline std::string MessagesDocument(std::string const& in_packages)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Messages>\n" + in_packages + "</Messages>\n";
    }

    inline void MakeDirectory(std::string const& in_path)
    {
        // Creates one level, so parents come first. The result is not checked, which lets
        // WriteLocaleFile run repeatedly for the same locale.
        mkdir(in_path.c_str(), 0700);
    }

    /// Settings with ERRORMESSAGESPATH on a fresh directory; files go under it by locale.
    class MessageFixture : public SettingsFixture
    {
    protected:
        // Dir() belongs to the base class, which is constructed before this member.
        MessageFixture() : m_messages(Dir() + "/messages")
        {
            MakeDirectory(m_messages);
            WriteIni("ERRORMESSAGESPATH=" + m_messages);
        }

        /// Writes <messages>/<locale>/<name>.xml.
        std::string WriteLocaleFile(std::string const& in_locale, std::string const& in_name,
                                    std::string const& in_content)
        {
            MakeDirectory(m_messages + "/" + in_locale);
            std::string const path = m_messages + "/" + in_locale + "/" + in_name + ".xml";
            WriteFile(path, in_content);
            return path;
        }

        /// Writes <messages>/<name>_<locale>.xml.
        std::string WriteUnderscoreFile(std::string const& in_locale, std::string const& in_name,
                                        std::string const& in_content)
        {
            std::string const path = m_messages + "/" + in_name + "_" + in_locale + ".xml";
            WriteFile(path, in_content);
            return path;
        }

        std::string m_messages;
    };
}

#endif
