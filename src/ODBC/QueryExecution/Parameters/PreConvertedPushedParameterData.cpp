// Data-at-execution values converted before the run. Each entry is a byte stream of values in
// row order: a flag byte (0 value, 1 NULL, 2 default), for a value of a variable-width parameter
// its 4-byte length, then its bytes.

#include "QueryExecution/Parameters/PreConvertedPushedParameterData.h"

#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Statement/Statement.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        namespace
        {
            // The underlying type keeps a flag to one byte, the unit in which Data is written and
            // read.
            enum : unsigned char
            {
                FLAG_VALUE = 0,
                FLAG_NULL = 1,
                FLAG_DEFAULT = 2
            };
        }

        PreConvertedPushedParameterData::PreConvertedPushedParameterData(Statement& in_statement,
                                                                         unsigned short in_numParams)
        {
            Rebuild(in_statement, in_numParams);
        }

        // Either empties the entries in place or shapes them anew from the descriptors. References
        // obtained from GetEntry do not survive the second path.
        void PreConvertedPushedParameterData::Rebuild(Statement& in_statement, unsigned short in_numParams)
        {
            ImplParamDescriptor* ipd = in_statement.GetIPD();
            AppDescriptor* apd = in_statement.GetAPD();
            // The count is compared as well as the descriptors, because m_entries has one slot per
            // parameter.
            if ((in_numParams == m_entries.size()) && m_shaped.Matches(*apd, *ipd))
            {
                // The same entries: only the values go.
                for (std::optional<Entry>& entry : m_entries)
                {
                    if (entry)
                    {
                        entry->Data.clear();
                        entry->ReadIndex = 0;
                        entry->LastValueStart = 0;
                        // A fixed length learned from the previous run's values is forgotten, and
                        // the first value of the next run sets it again. Character and binary
                        // entries return to 0.
                        entry->Length = entry->FirstLength;
                    }
                }
                return;
            }
            // The stamp is cleared before the entries change and taken again only after the loop,
            // so an exception in between skips the Take.
            m_shaped.Clear();
            m_entries.clear();
            m_entries.resize(in_numParams);
            // Holds until a parameter is passed over below. Each of those keeps an empty slot, so
            // that slot n - 1 still belongs to parameter n.
            m_everyEntry = true;
            for (unsigned short n = 1; n <= in_numParams; ++n)
            {
                ImplParamDescriptorRecord* ipdRecord = ipd->GetRecordIfAny(n);
                AppDescriptorRecord* apdRecord = apd->GetRecordIfAny(n);
                if ((nullptr == ipdRecord) || (nullptr == apdRecord))
                {
                    m_everyEntry = false;
                    continue;
                }
                DAZ::DAZParameterType const parameterType = ipdRecord->GetParameterType();
                // Only input and input/output parameters bring a value from the application.
                if ((DAZ::DAZ_PARAM_INPUT != parameterType) && (DAZ::DAZ_PARAM_INPUT_OUTPUT != parameterType))
                {
                    m_everyEntry = false;
                    continue;
                }
                Support::SqlTypeMetadata const& metadata = *ipdRecord->GetMetadata();
                if (!in_statement.ShouldKDNHandlePushedParamsFor(metadata, *apdRecord))
                {
                    m_everyEntry = false;
                    continue;
                }
                Entry entry;
                // Length 0 marks an entry in which every value is preceded by its own length. For
                // other types it stays unset until the first value that is neither NULL nor
                // default shows the width.
                if (metadata.IsAnyCharacterType() || metadata.IsBinaryType())
                {
                    entry.FirstLength = 0;
                }
                entry.Length = entry.FirstLength;
                m_entries[n - 1] = std::move(entry);
            }
            m_shaped.Take(*apd, *ipd);
        }

        // The tests run in this order so that 0 and numbers above the count are ruled out before
        // in_parameter - 1 is used as an index.
        bool PreConvertedPushedParameterData::HasEntry(unsigned short in_parameter) const
        {
            return (0 != in_parameter) && (in_parameter <= m_entries.size()) && m_entries[in_parameter - 1].has_value();
        }

        // Tells whether values were added, not whether some are left to read: Data keeps its bytes
        // after ReadNext has passed them.
        bool PreConvertedPushedParameterData::HasValues(unsigned short in_parameter) const
        {
            return HasEntry(in_parameter) && !m_entries[in_parameter - 1]->Data.empty();
        }

        PreConvertedPushedParameterData::Entry& PreConvertedPushedParameterData::GetEntry(unsigned short in_parameter)
        {
            KD_ASSERT(HasEntry(in_parameter));
            return *m_entries[in_parameter - 1];
        }

        // Appends one value to the parameter's stream. A 4-byte integer takes 5 bytes, the flag
        // and the value; the character value "abc" takes 8, the flag, a 4-byte length of 3 and the
        // characters. NULL and default take the flag alone.
        void PreConvertedPushedParameterData::AddConvertedValue(unsigned short in_parameter, Support::SqlData* in_value)
        {
            Entry& ctxt = GetEntry(in_parameter);
            size_t const start = ctxt.Data.size();
            if (nullptr == in_value)
            {
                ctxt.Data.push_back(FLAG_DEFAULT);
            }
            else if (in_value->IsNull())
            {
                ctxt.Data.push_back(FLAG_NULL);
            }
            else
            {
                uint32_t const length = in_value->GetLength();
                if (!ctxt.Length.has_value())
                {
                    ctxt.Length = length;
                }
                // A fixed-width stream stores no lengths, so ReadNext could not find the next flag
                // if one value differed in size.
                KD_ASSERT((0 == *ctxt.Length) || (*ctxt.Length == length));
                ctxt.Data.push_back(FLAG_VALUE);
                if (0 == *ctxt.Length)
                {
                    unsigned char lengthBytes[sizeof(uint32_t)];
                    std::memcpy(lengthBytes, &length, sizeof(length));
                    ctxt.Data.insert(ctxt.Data.end(), lengthBytes, lengthBytes + sizeof(length));
                }
                unsigned char const* bytes = static_cast<unsigned char const*>(in_value->GetBuffer());
                if (0 != length)
                {
                    ctxt.Data.insert(ctxt.Data.end(), bytes, bytes + length);
                }
            }
            // Remembers where this value's flag stands, which is where a further piece finds the
            // length to update.
            ctxt.LastValueStart = start;
        }

        // Grows the last value in place: its bytes end the stream, so the new ones only need
        // appending and the stored length raising. Adding "cde" to "ab" changes the length from 2
        // to 5. Values of other parameters may be added in between, as each has its own stream.
        void PreConvertedPushedParameterData::AppendDataToPreviouslyAddedConvertedValue(unsigned short in_parameter,
                                                                                        Support::SqlData& in_value)
        {
            Entry& ctxt = GetEntry(in_parameter);
            // Only a variable-width value can grow; it carries its length after the flag.
            KD_ASSERT(ctxt.LastValueStart < ctxt.Data.size());
            // A NULL or default value consists of its flag only and has no length field to update.
            KD_ASSERT(FLAG_VALUE == ctxt.Data[ctxt.LastValueStart]);
            KD_ASSERT(ctxt.Length.has_value() && (0 == *ctxt.Length));
            KD_ASSERT(ctxt.LastValueStart + 1 + sizeof(uint32_t) <= ctxt.Data.size());
            if (in_value.IsNull())
            {
                return;
            }
            uint32_t const extra = in_value.GetLength();
            uint32_t length = 0;
            // Copied bytewise because the length follows a one-byte flag and need not be aligned.
            std::memcpy(&length, ctxt.Data.data() + ctxt.LastValueStart + 1, sizeof(length));
            // Summed in 64 bits, since a 32-bit sum would wrap and pass the test. The check comes
            // before any write, so the stored value is still whole when the error is raised.
            if (static_cast<uint64_t>(length) + extra > UINT32_MAX)
            {
                // A value carries a 32-bit length: a longer one is refused, never cut.
                KDRAISE(
                    Support::ErrorException, Support::SQLState("54000"), Support::ODBC_ERROR,
                    Support::kadro_wstring("ParamValueTooLong"),
                    std::vector<Support::kadro_wstring>{Support::NumberConverter::ConvertUInt16ToWString(in_parameter),
                                                        Support::NumberConverter::ConvertUInt64ToWString(UINT32_MAX)});
            }
            length += extra;
            std::memcpy(ctxt.Data.data() + ctxt.LastValueStart + 1, &length, sizeof(length));
            unsigned char const* bytes = static_cast<unsigned char const*>(in_value.GetBuffer());
            if (0 != extra)
            {
                ctxt.Data.insert(ctxt.Data.end(), bytes, bytes + extra);
            }
        }

        // Reads the value at ReadIndex and moves past it. A null out_value skips the value by the
        // same steps, so reading and skipping cannot drift apart. Each parameter must be read or
        // skipped once per set, or its later values reach the wrong rows.
        bool PreConvertedPushedParameterData::ReadNext(unsigned short in_parameter, Support::SqlData* out_value)
        {
            Entry& ctxt = GetEntry(in_parameter);
            KD_ASSERT(ctxt.ReadIndex < ctxt.Data.size());
            unsigned char const flag = ctxt.Data[ctxt.ReadIndex++];
            switch (flag)
            {
            case FLAG_DEFAULT:
                // out_value is left untouched; the result alone tells the caller to use the
                // default.
                return false;
            case FLAG_NULL:
                if (nullptr != out_value)
                {
                    out_value->SetNull(true);
                }
                return true;
            case FLAG_VALUE:
                break;
            default:
                KD_ABORT("Invalid flag value %d", static_cast<int>(flag));
            }
            uint32_t length = ctxt.Length.value_or(0);
            // Zero, whether from Length or from the prefix read here, is handled alike: an empty
            // string has the stored length 0 and no bytes follow.
            if (0 == length)
            {
                KD_ASSERT(ctxt.ReadIndex + sizeof(uint32_t) <= ctxt.Data.size());
                std::memcpy(&length, ctxt.Data.data() + ctxt.ReadIndex, sizeof(length));
                ctxt.ReadIndex += sizeof(length);
            }
            KD_ASSERT(ctxt.ReadIndex + length <= ctxt.Data.size());
            if (nullptr != out_value)
            {
                out_value->SetNull(false);
                // The length is set before the buffer is asked for, so that the pointer used is
                // the one valid for this size. The assertion catches a value that did not take the
                // full length, before the copy could overrun it.
                out_value->SetLength(length);
                KD_ASSERT(out_value->GetLength() >= length);
                if (0 != length)
                {
                    KD_ASSERT(nullptr != out_value->GetBuffer());
                    std::memcpy(out_value->GetBuffer(), ctxt.Data.data() + ctxt.ReadIndex, length);
                }
            }
            ctxt.ReadIndex += length;
            return true;
        }

        bool PreConvertedPushedParameterData::GetNextConvertedValue(unsigned short in_parameter,
                                                                    Support::SqlData& out_value)
        {
            return ReadNext(in_parameter, &out_value);
        }

        void PreConvertedPushedParameterData::SkipNextConvertedValue(unsigned short in_parameter)
        {
            // The result is of no use here: a default or NULL value counts as one value and is
            // passed like any other.
            ReadNext(in_parameter, nullptr);
        }
    }
}
