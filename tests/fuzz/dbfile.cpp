// libFuzzer target: a database file from outside. The input is written as a
// file, opened by the SQLite provider, its schema read and reconciled with a
// declared table (all changes allowed). Every input must open and reconcile
// or fail with an error; nothing may crash or read out of bounds. Seeds: the
// files the database tests write.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/DT_Status.h"
#include "db/DT_DB_DTSQL_Provider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20))
    return 0;
  static std::string path = "/tmp/mrv_fuzz_dbfile_" + std::to_string(getpid()) + ".kvd";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f)
    return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  Status::ClearError();
  Ref<Provider_DTSQL> p(DT_NEW Provider_DTSQL());
  Var props;
  props[u"Path"].SetStringW(String::FromUtf8(path.c_str()));
  p->Open(nullptr, props, false, NoReport());
  if (Status::IsOK()) {
    SchemaInfo schema;
    p->ReadSchema(schema, NoReport());
    Ref<TableInfo> declared(DT_NEW TableInfo());
    declared->strName = u"t";
    ColumnInfo* id = declared->arrColumns->Append();
    id->strName = u"id";
    id->nType = VarTypeInt32;
    id->fPrimaryKey = id->fAutoIncrement = true;
    declared->arrColumns->Append()->strName = u"a";
    p->BeginTransaction();
    for (int32_t i = 0; Status::IsOK() && i < schema.arrTables->GetCount(); ++i) {
      TableInfo* table = schema.arrTables->At(i);
      if (table->fSystem)
        continue;
      declared->strName = table->strName;
      p->UpdateTable(table, declared.Get(), false, NoReport());
    }
    p->RollbackTransaction();
  }
  Status::ClearError();
  p->Close();
  unlink(path.c_str());
  return 0;
}
