// The accessors callers read result records through: status, error fields, columns, cells and
// parameters; and the default notice receiver, which reads a notice through them. They build on
// the records of Results.cpp, which calls none of them.

#include "Results.h"

#include <string.h>

// A null result reads as RESULT_FATAL, so a caller that checks only the status also catches the
// null PQmakeEmptyPGresult returns when memory runs out.
ResultStatusType PQresultStatus(const pg_result* res)
{
    if (res == nullptr)
    {
        return RESULT_FATAL;
    }
    return res->resultStatus;
}

// Never returns null. The text lives in the result's own storage, so it is valid only until
// PQclear.
const char* PQresultErrorMessage(const pg_result* res)
{
    if (res == nullptr || res->errMsg == nullptr)
    {
        return "";
    }
    return res->errMsg;
}

// pqInternalNotice clears the notice as soon as this returns, so a processor that wants the text
// later must copy it.
void defaultNoticeReceiver(void*, const pg_result* res)
{
    if (res->noticeHooks.noticeProc != nullptr)
    {
        res->noticeHooks.noticeProc(res->noticeHooks.noticeProcArg, PQresultErrorMessage(res));
    }
}

// pqSaveMessageField puts new fields at the head of the list, so when a code was saved twice the
// later value is found. Null means that the field is absent.
const char* PQresultErrorField(const pg_result* res, int fieldcode)
{
    if (res == nullptr)
    {
        return nullptr;
    }
    for (const pgMessageField* pfield = res->errFields; pfield != nullptr; pfield = pfield->next)
    {
        if (pfield->code == fieldcode)
        {
            return pfield->contents;
        }
    }
    return nullptr;
}

// The result must not be null; a row delivered in single-row mode counts 1.
int PQntuples(const pg_result* res)
{
    return res->ntups;
}

// 0 also marks columns set through PQsetResultAttrs, which come from no description.
uint64_t PQrowDescriptionNumber(const pg_result* res)
{
    return res != nullptr ? res->descriptionNumber : 0;
}

int PQnfields(const pg_result* res)
{
    return res->numAttributes;
}

// Every column accessor comes through here. A bad number is reported through the result's own
// notice hooks: with 3 columns, asking for 3 gives "column number 3 is out of range 0..2".
static const pg_result_column* checkField(const pg_result* res, int field_num)
{
    if (res == nullptr)
    {
        return nullptr;
    }
    if (field_num < 0 || field_num >= res->numAttributes)
    {
        pqInternalNotice(&res->noticeHooks, "column number %d is out of range 0..%d", field_num,
                         res->numAttributes - 1);
        return nullptr;
    }
    if (res->attDescs == nullptr)
    {
        return nullptr;
    }
    return &res->attDescs[field_num];
}

/// A column's field; nothing (null, 0) when the column number names none.
template <typename T>
static T fieldOf(const pg_result* res, int field_num, T pg_result_column::*in_field)
{
    const pg_result_column* c = checkField(res, field_num);
    return c ? c->*in_field : T{};
}

// Null can also mean a name that was absent: descriptions kept by pqKeepRowDescription leave it
// null, while one-row results and PQsetResultAttrs store an empty text.
char* PQfname(const pg_result* res, int field_num)
{
    return fieldOf(res, field_num, &pg_result_column::name);
}

char* PQfschemaname(const pg_result* res, int field_num)
{
    return fieldOf(res, field_num, &pg_result_column::schemaname);
}

char* PQftablename(const pg_result* res, int field_num)
{
    return fieldOf(res, field_num, &pg_result_column::tablename);
}

char* PQfcolumnname(const pg_result* res, int field_num)
{
    return fieldOf(res, field_num, &pg_result_column::columnname);
}

char* PQfcatalogname(const pg_result* res, int field_num)
{
    return fieldOf(res, field_num, &pg_result_column::catalogname);
}

Oid PQftable(const pg_result* res, int field_num)
{
    return fieldOf(res, field_num, &pg_result_column::tableid);
}

int PQftablecol(const pg_result* res, int field_num)
{
    return fieldOf(res, field_num, &pg_result_column::columnid);
}

int PQfformat(const pg_result* res, int field_num)
{
    return fieldOf(res, field_num, &pg_result_column::format);
}

Oid PQftype(const pg_result* res, int field_num)
{
    return fieldOf(res, field_num, &pg_result_column::typid);
}

int PQfmod(const pg_result* res, int field_num)
{
    return fieldOf(res, field_num, &pg_result_column::atttypmod);
}

int PQfincrementable(const pg_result* res, int field_num)
{
    return fieldOf(res, field_num, &pg_result_column::autoincrement);
}

// Does not use fieldOf: its 0 for a bad column would read as "not notnull" and turn into 1 here.
int PQfnullable(const pg_result* res, int field_num)
{
    const pg_result_column* c = checkField(res, field_num);
    if (c == nullptr)
    {
        return 0;
    }
    return c->notnull ? 0 : 1;
}

const char* PQcmdStatus(const pg_result* res)
{
    return (res == nullptr) ? "" : res->cmdStatus;
}

// Finds the row count in the command tag and returns a pointer into cmdStatus, so it lasts as long
// as the result. "INSERT 0 5" gives "5", "SELECT 12" gives "12", and a tag of another command
// gives an empty text without a notice.
char* PQcmdTuples(pg_result* res)
{
    if (res == nullptr)
    {
        return (char*)"";
    }
    char* p;
    if (strncmp(res->cmdStatus, "INSERT ", 7) == 0)
    {
        p = res->cmdStatus + 7;
        // skip the object identifier and the blank after it
        while (*p && *p != ' ')
        {
            p++;
        }
        // A tag such as "INSERT 0" ends before any count.
        if (*p == '\0')
        {
            goto interpretError;
        }
        p++;
    }
    else if (strncmp(res->cmdStatus, "SELECT ", 7) == 0 || strncmp(res->cmdStatus, "DELETE ", 7) == 0 ||
             strncmp(res->cmdStatus, "UPDATE ", 7) == 0)
    {
        p = res->cmdStatus + 7;
    }
    else if (strncmp(res->cmdStatus, "FETCH ", 6) == 0)
    {
        p = res->cmdStatus + 6;
    }
    else if (strncmp(res->cmdStatus, "MOVE ", 5) == 0 || strncmp(res->cmdStatus, "COPY ", 5) == 0)
    {
        p = res->cmdStatus + 5;
    }
    else
    {
        return (char*)"";
    }
    {
        // The braces end the scope of c before the label; the gotos above may not jump past its
        // initialization into its scope.
        char* c = p;
        while (*c >= '0' && *c <= '9')
        {
            c++;
        }
        // The count must have at least one digit and run to the end of the tag.
        if (c == p || *c != '\0')
        {
            goto interpretError;
        }
    }
    return p;

interpretError:
    pqInternalNotice(&res->noticeHooks, "could not interpret result from server: %s", res->cmdStatus);
    return (char*)"";
}

// Neither index is checked. A NULL cell points at null_field, an empty text, so only PQgetisnull
// tells it from an empty value.
char* PQgetvalue(const pg_result* res, int tup_num, int field_num)
{
    return res->tuples[tup_num][field_num].value;
}

int PQgetisnull(const pg_result* res, int tup_num, int field_num)
{
    return res->tuples[tup_num][field_num].len == -1 ? 1 : 0;
}

// Copies the length and the pointer, not the bytes: the value still belongs to the result.
pg_result_cell PQgetCell(const pg_result* res, int tup_num, int field_num)
{
    return res->tuples[tup_num][field_num];
}

// Only the first ntups entries are filled. Adding a row can move the array (a full one of 128
// grows to 256), so fetch the pointer again afterwards.
pg_result_cell** PQgetRowIter(const pg_result* res)
{
    return res->tuples;
}

int PQnparams(const pg_result* res)
{
    if (res == nullptr)
    {
        return 0;
    }
    return res->numParameters;
}

// Returns 0 for a null result, a number out of range or missing descriptions; only the range error
// raises a notice.
Oid PQparamtype(const pg_result* res, int param_num)
{
    if (res == nullptr)
    {
        return 0;
    }
    if (param_num < 0 || param_num >= res->numParameters)
    {
        pqInternalNotice(&res->noticeHooks, "parameter number %d is out of range 0..%d", param_num,
                         res->numParameters - 1);
        return 0;
    }
    if (res->paramDescs == nullptr)
    {
        return 0;
    }
    return res->paramDescs[param_num];
}
