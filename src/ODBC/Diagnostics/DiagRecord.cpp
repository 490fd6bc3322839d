/*
 * Fills the status records of a handle's diagnostics, each of which serves many postings in turn.
 * InitializeRecord overwrites the previous posting, and the rank follows separately through
 * UpdateRank, which the manager calls before it sorts.
 */
#include "Diagnostics/DiagRecord.h"

#include "Diagnostics/DiagManager.h"

namespace Kadro
{
    namespace ODBC
    {
        // The message points at the record's own empty text, so GetMessage is valid before the
        // first posting.
        DiagRecord::DiagRecord() :
            m_message(&m_ownedText), m_rowNumber(-1), m_columnNumber(-1), m_diagState(Support::DIAG_GENERAL_ERROR),
            m_rank(0), m_nativeError(0)
        {
        }

        void DiagRecord::InitializeRecord(int64_t in_rowNumber, int32_t in_columnNumber,
                                          Support::DiagState in_diagState, Support::SQLState const& in_sqlState,
                                          int32_t in_nativeError, Support::kadro_wstring const* in_text, bool in_copy)
        {
            m_rowNumber = in_rowNumber;
            m_columnNumber = in_columnNumber;
            m_diagState = in_diagState;
            m_sqlState = in_sqlState;
            m_nativeError = in_nativeError;
            if (in_copy)
            {
                m_ownedText = *in_text;
                m_message = &m_ownedText;
            }
            else
            {
                // The borrowed text must outlive this use of the record; m_ownedText keeps its old
                // content, unread.
                m_message = in_text;
            }
        }

        void DiagRecord::UpdateRank()
        {
            // Reads the state fields, so it must run after InitializeRecord.
            m_rank = DiagManager::GetSqlStateRank(*this);
        }
    }
}
