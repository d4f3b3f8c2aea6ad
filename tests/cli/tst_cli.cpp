// The tessark command-line tool, run as a user runs it: the built binary in a
// child process, judged by its exit code, stdout, stderr and the files it leaves.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include "../support/tessarktest.h"

using namespace TessarkTest;

namespace {

const int timeoutMs = 120000;

struct Result
{
    int code = -1;
    QString out;
    QString err;
    bool finished = false;
};

QString describe(const QStringList& args, const Result& r)
{
    return QStringLiteral("tessark %1\n exit %2\n stdout: %3\n stderr: %4")
            .arg(args.join(QLatin1Char(' ')))
            .arg(r.code)
            .arg(r.out, r.err);
}

// name -> sql of every table and index in a SQLite file, read on a connection of the test's own.
QMap<QString, QString> schemaOf(const QString& path)
{
    QMap<QString, QString> result;
    const QString name = uniqueName(QStringLiteral("inspect"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(QStringLiteral("select name, sql from sqlite_master where name not like 'sqlite_%'"), db);
            while (q.next())
                result.insert(q.value(0).toString(), q.value(1).toString());
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QString serverUrl(const char* scheme, const ServerAddress& a)
{
    return QStringLiteral("%1://%2@%3:%4/%5").arg(QLatin1String(scheme), a.user, a.host).arg(a.port).arg(a.dbname);
}

// A JSON description with every Qt type the library maps and both index orders.
const QByteArray shopSchema = R"({
  "database": "shop.db",
  "tables": [
    {"name": "customer", "index": "customer_by_name",
     "columns": [
       {"name": "id", "type": "int", "primaryKey": true, "autoIncrement": true},
       {"name": "name", "type": "QString", "index": true},
       {"name": "joined", "type": "QDateTime", "index": true, "descending": true},
       {"name": "score", "type": "double"}
     ]},
    {"name": "purchase",
     "columns": [
       {"name": "id", "type": "qint64", "primaryKey": true},
       {"name": "customer_id", "type": "int"},
       {"name": "total", "type": "float"},
       {"name": "receipt", "type": "QByteArray"}
     ]}
  ]
})";

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_dir;

    QString path(const QString& name) const { return m_dir->filePath(name); }

    // Runs the tool in the test's folder with its own log folder, no password
    // in the environment and stdin an open pipe nobody writes to: a tool that
    // waited on stdin would time out here.
    Result tessark(const QStringList& args, const QMap<QString, QString>& environment = {}, bool withLog = true)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir->path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TESSARK_PASSWORD"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("xdg-data")));
        for (auto it = environment.constBegin(); it != environment.constEnd(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        QStringList all = args;
        if (withLog && !args.isEmpty())
            all << QStringLiteral("--log") << path(QStringLiteral("logs"));
        process.start(QStringLiteral(TESSARK_CLI), all);
        Result r;
        if (!process.waitForStarted(timeoutMs))
            return r;
        r.finished = process.waitForFinished(timeoutMs);
        if (!r.finished) {
            process.kill();
            process.waitForFinished();
        }
        r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // A run that must succeed quietly.
    Result ok(const QStringList& args, const QMap<QString, QString>& environment = {})
    {
        const Result r = tessark(args, environment);
        [&]() {
            QVERIFY2(r.finished, qPrintable(describe(args, r)));
            QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(describe(args, r)));
        }();
        return r;
    }

    QString createShop()
    {
        if (!writeFile(path(QStringLiteral("shop.json")), shopSchema))
            return QString();
        const Result r = tessark({QStringLiteral("create-db"), path(QStringLiteral("shop.json"))});
        return r.code == 0 ? path(QStringLiteral("shop.db")) : QString();
    }

    QString todayLog() const
    {
        return path(QStringLiteral("logs/")
                    + QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    }

private slots:
    void initTestCase()
    {
        installMessageGuard();
        QVERIFY2(QFileInfo(QStringLiteral(TESSARK_CLI)).isExecutable(), TESSARK_CLI);
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        m_dir.reset();
    }

    // ---- help ---------------------------------------------------------------

    void help_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("overview") << QStringList{"--help"} << "Usage: tessark COMMAND";
        QTest::newRow("help word") << QStringList{"help"} << "gen-model";
        QTest::newRow("help command") << QStringList{"help", "query"} << "Usage: tessark query [options] CONNECTION SQL";
        for (const char* command : {"demo", "create-db", "gen-model", "tables", "columns", "query", "exec"}) {
            QTest::newRow(command) << QStringList{command, "--help"}
                                   << QStringLiteral("Usage: tessark %1 [options]").arg(QLatin1String(command));
        }
    }

    void help()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const Result r = tessark(args, {}, false);
        QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(describe(args, r)));
        QVERIFY2(r.out.startsWith(expected) || r.out.contains(expected), qPrintable(r.out));
        QVERIFY2(!r.out.contains(QStringLiteral(TESSARK_CLI)), "help names the program by its path");
    }

    // ---- demo ---------------------------------------------------------------

    void demoEndToEnd()
    {
        const QStringList args = {"demo", "--db", path("demo/demo.db"), "--out", path("gen")};
        for (int run = 1; run <= 2; ++run) { // the second run replaces the first one's file
            const Result r = ok(args);
            if (QTest::currentTestFailed())
                return;
            const QStringList steps = {"log folder", "create database", "connect", "insert", "update", "page",
                                       "count", "delete", "log a failure", "generate"};
            int at = 0;
            for (int i = 0; i < steps.size(); ++i) {
                const QString head = QStringLiteral("%1. %2").arg(i + 1, 2).arg(steps.at(i));
                const int found = r.out.indexOf(head, at);
                QVERIFY2(found >= 0, qPrintable(QStringLiteral("step \"%1\" missing or out of order:\n%2").arg(head, r.out)));
                at = found;
            }
            QVERIFY2(r.out.contains("keys read back: id 1 \"Dune\", id 2 \"Emma\", id 3 \"Ulysses\""), qPrintable(r.out));
            QVERIFY2(r.out.contains("Query(0, 2, record) -> ids 1, 2; Query(2, 2, record) -> id 3"), qPrintable(r.out));
            QVERIFY2(r.out.contains("-> 3"), qPrintable(r.out));
            QVERIFY2(r.out.contains("the log's new entry says: no such table: no_such_table"), qPrintable(r.out));
            QVERIFY2(r.out.contains(todayLog()), qPrintable(r.out));
            QVERIFY2(r.out.contains(path("gen/book.h")), qPrintable(r.out));

            // What the steps claim is in the file and the log.
            const Result rows = ok({"query", "sqlite:" + path("demo/demo.db"), "select id, title, price from book",
                                    "--format", "csv"});
            QCOMPARE(rows.out, QStringLiteral("id,title,price\n2,Emma,6.5\n3,Ulysses,12\n"));
            const QString log = readFile(todayLog());
            QCOMPARE(log.count(QStringLiteral("\n--------------------\n\n")), run);
            QVERIFY2(log.contains("no such table: no_such_table"), qPrintable(log));
        }

        const QString header = readFile(path("gen/book.h"));
        for (const char* property : {"Q_PROPERTY(int id ", "Q_PROPERTY(QString title ", "Q_PROPERTY(QString author ",
                                     "Q_PROPERTY(double price ", "Q_PROPERTY(QDateTime added "})
            QVERIFY2(header.contains(QLatin1String(property)), property);
        QVERIFY(header.contains("TableName = \"book\"; Key = \"id\";"));
        QVERIFY(readFile(path("gen/book.cpp")).contains("operator<<(QDataStream& out, Book& data)"));

        const QMap<QString, QString> schema = schemaOf(path("demo/demo.db"));
        QVERIFY2(schema.value("book_by_author").contains("author ASC"), qPrintable(schema.value("book_by_author")));
    }

    void demoDefaultsUnderUserDataFolder()
    {
        const Result r = tessark({"demo"}, {}, false);
        QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(describe({"demo"}, r)));
        const QString data = path("xdg-data/tessark");
        QVERIFY(QFileInfo(data + "/demo/demo.db").isFile());
        QVERIFY(QFileInfo(data + "/demo/generated/book.h").isFile());
        QVERIFY(QDir(data + "/logs").entryList({"*.log"}).size() == 1);
        QVERIFY2(r.out.contains(data + "/logs"), qPrintable(r.out));
    }

    void demoKeepsAForeignDatabase()
    {
        const QString shop = createShop();
        QVERIFY(!shop.isEmpty());
        const QMap<QString, QString> before = schemaOf(shop);
        const Result r = tessark({"demo", "--db", shop});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains("is not a demo database"), qPrintable(r.err));
        QCOMPARE(schemaOf(shop), before);
    }

    // ---- create-db, tables, columns -------------------------------------------

    void createDbThenTablesAndColumns()
    {
        QVERIFY(writeFile(path("shop.json"), shopSchema));
        const Result created = ok({"create-db", "shop.json"});
        QCOMPARE(created.out, QStringLiteral("created %1: customer (4 columns), purchase (4 columns)\n")
                                      .arg(path("shop.db")));

        const QMap<QString, QString> schema = schemaOf(path("shop.db"));
        QCOMPARE(schema.keys(), (QStringList{"customer", "customer_by_name", "purchase"}));
        QCOMPARE(schema.value("customer"),
                 QStringLiteral("CREATE TABLE customer(id INTEGER PRIMARY KEY AUTOINCREMENT,name TEXT  ,"
                                "joined TIMESTAMP  ,score DOUBLE  )"));
        QCOMPARE(schema.value("customer_by_name"),
                 QStringLiteral("CREATE INDEX customer_by_name ON customer(name ASC,joined DESC)"));
        QCOMPARE(schema.value("purchase"),
                 QStringLiteral("CREATE TABLE purchase(id INTEGER PRIMARY KEY ,customer_id INTEGER  ,"
                                "total FLOAT  ,receipt BLOB  )"));

        const QString url = "sqlite:" + path("shop.db");
        QCOMPARE(ok({"tables", url}).out, QStringLiteral("customer\npurchase\nsqlite_sequence\n"));
        QCOMPARE(ok({"columns", url, "customer"}).out, QStringLiteral("id\nname\njoined\nscore\n"));
        QCOMPARE(ok({"columns", url, "PURCHASE"}).out, QStringLiteral("id\ncustomer_id\ntotal\nreceipt\n"));
    }

    void createDbPaths()
    {
        // The DATABASE argument wins over the description's path, relative to the working folder.
        QVERIFY(QDir().mkpath(path("schemas")));
        QVERIFY(writeFile(path("schemas/shop.json"), shopSchema));
        ok({"create-db", "schemas/shop.json", "elsewhere.db"});
        QVERIFY(QFileInfo(path("elsewhere.db")).isFile());
        // Without it, "database" is relative to the description.
        ok({"create-db", "schemas/shop.json"});
        QVERIFY(QFileInfo(path("schemas/shop.db")).isFile());
        QVERIFY(!QFileInfo(path("shop.db")).exists());

        // An existing file is replaced only on request.
        const Result refused = tessark({"create-db", "schemas/shop.json"});
        QCOMPARE(refused.code, 2);
        QVERIFY2(refused.err.contains("exists; pass --force"), qPrintable(refused.err));
        ok({"create-db", "schemas/shop.json", "--force"});
    }

    void badSchema_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("syntax") << QByteArray("{\n  \"tables\": [\n    {\"name\": \"t\",,}\n  ]\n}")
                                << "shop.json:3:19: bad JSON:";
        QTest::newRow("not an object") << QByteArray("[1, 2]") << "must be a JSON object";
        QTest::newRow("unknown top key") << QByteArray(R"({"tabels": []})") << "unknown key \"tabels\"";
        QTest::newRow("no tables") << QByteArray(R"({"database": "x.db"})") << "\"tables\" is missing";
        QTest::newRow("empty tables") << QByteArray(R"({"database": "x.db", "tables": []})")
                                      << "\"tables\" must be a non-empty array";
        QTest::newRow("no database") << QByteArray(R"({"tables": [{"name": "t", "columns": [{"name": "a", "type": "int"}]}]})")
                                     << "no \"database\" path";
        QTest::newRow("unknown column key")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "t", "columns": [{"name": "a", "type": "int", "primarykey": true}]}]})")
                << "tables[0].columns[0]: unknown key \"primarykey\"";
        QTest::newRow("flag not bool")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "t", "columns": [{"name": "a", "type": "int", "index": "yes"}]}]})")
                << "\"index\" must be true or false";
        QTest::newRow("type case")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "t", "columns": [{"name": "a", "type": "qstring"}]}]})")
                << "unknown type \"qstring\"; did you mean \"QString\"?";
        QTest::newRow("type unknown")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "t", "columns": [{"name": "a", "type": "QColor"}]}]})")
                << "unknown type \"QColor\"; use a Qt type name: int,";
        QTest::newRow("name not plain")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "my table", "columns": [{"name": "a", "type": "int"}]}]})")
                << "\"my table\" is not a plain SQL name";
        QTest::newRow("no columns")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "t", "columns": []}]})")
                << "tables[0]: \"columns\" must be a non-empty array";
        QTest::newRow("two keys")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "t", "columns": [{"name": "a", "type": "int", "primaryKey": true}, {"name": "b", "type": "int", "primaryKey": true}]}]})")
                << "tables[0].columns[1]: a second \"primaryKey\"";
        QTest::newRow("same column twice")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "t", "columns": [{"name": "a", "type": "int"}, {"name": "A", "type": "int"}]}]})")
                << "a second column named \"A\"";
        QTest::newRow("same table twice")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "t", "columns": [{"name": "a", "type": "int"}]}, {"name": "t", "columns": [{"name": "a", "type": "int"}]}]})")
                << "tables[1]: a second table named \"t\"";
        QTest::newRow("auto-increment text")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "t", "columns": [{"name": "a", "type": "QString", "primaryKey": true, "autoIncrement": true}]}]})")
                << "\"autoIncrement\" needs \"primaryKey\": true and an integer type";
        QTest::newRow("descending unindexed")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "t", "columns": [{"name": "a", "type": "int", "descending": true}]}]})")
                << "\"descending\" orders an index; add \"index\": true";
        QTest::newRow("index over nothing")
                << QByteArray(R"({"database": "x.db", "tables": [{"name": "t", "index": "ix", "columns": [{"name": "a", "type": "int"}]}]})")
                << "\"index\" names an index over no column";
    }

    void badSchema()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        QVERIFY(writeFile(path("shop.json"), json));
        const QStringList args = {"create-db", "shop.json"};
        const Result r = tessark(args);
        QVERIFY2(r.code == 2 && r.out.isEmpty(), qPrintable(describe(args, r)));
        QVERIFY2(r.err.startsWith("tessark: shop.json") && r.err.contains(message), qPrintable(describe(args, r)));
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QVERIFY(!QFileInfo(path("x.db")).exists());
    }

    void createDbReportsWhatSqliteRefused()
    {
        // A keyword as a name passes the description's checks; SQLite's own words say why it fails.
        QVERIFY(writeFile(path("k.json"), R"({"database": "k.db", "tables": [
            {"name": "ok", "columns": [{"name": "a", "type": "int"}]},
            {"name": "k", "columns": [{"name": "order", "type": "int"}]}]})"));
        const Result r = tessark({"create-db", "k.json"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("table k was not created: near \"order\": syntax error"), qPrintable(r.err));
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    }

    // ---- gen-model ------------------------------------------------------------

    void genModelSqlite()
    {
        QVERIFY(!createShop().isEmpty());
        const QString url = "sqlite:" + path("shop.db");
        const Result r = ok({"gen-model", url, "Customer", "--class", "CustomerRecord", "--key", "id", "--out",
                             "gen", "--stream"});
        QCOMPARE(r.out, QStringLiteral("wrote %1\nwrote %2\n").arg(path("gen/customerrecord.h"),
                                                                   path("gen/customerrecord.cpp")));
        const QString header = readFile(path("gen/customerrecord.h"));
        QVERIFY(header.contains("struct BRELVANSHARED_EXPORT CustomerRecord : public ObjectModel"));
        QStringList properties;
        for (const QString& line : header.split('\n')) {
            if (line.contains("Q_PROPERTY("))
                properties.append(line.trimmed());
        }
        QCOMPARE(properties, (QStringList{"Q_PROPERTY(int id READ getid WRITE setid)",
                                          "Q_PROPERTY(QString name READ getname WRITE setname)",
                                          "Q_PROPERTY(QDateTime joined READ getjoined WRITE setjoined)",
                                          "Q_PROPERTY(double score READ getscore WRITE setscore)"}));
        QVERIFY(header.contains("explicit CustomerRecord(){TableName = \"customer\"; Key = \"id\";}"));
        QVERIFY(readFile(path("gen/customerrecord.cpp")).contains("#include \"customerrecord.h\""));

        // Without --key and --stream: no Key, no source file, and a note that says so.
        const Result plain = ok({"gen-model", url, "customer", "--class", "Plain", "--out", "gen"});
        QVERIFY(plain.out.contains("note: no --key"));
        QVERIFY(readFile(path("gen/plain.h")).contains("explicit Plain(){TableName = \"customer\";}"));
        QVERIFY(!QFileInfo(path("gen/plain.cpp")).exists());
    }

    void genModelWarnsAboutUntypedColumns()
    {
        QVERIFY(!createShop().isEmpty());
        const Result r = tessark({"gen-model", "sqlite:" + path("shop.db"), "purchase", "--class", "Purchase",
                                  "--out", "gen"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains("warning: column receipt (declared \"BLOB\") has no Qt type"), qPrintable(r.err));
        QVERIFY(QFileInfo(path("gen/purchase.h")).isFile());
    }

    void genModelPostgresql()
    {
        TESSARK_REQUIRE_SERVER(Server::PostgreSQL, address);
        const QString table = uniqueName(QStringLiteral("cli_gen"));
        RawConnection raw(address);
        QVERIFY2(raw.isOpen(), qPrintable(raw.lastError()));
        QVERIFY2(raw.exec(QStringLiteral("create table %1 (id serial primary key, name varchar(40), score float8, "
                                         "born timestamp, note text)").arg(table)),
                 qPrintable(raw.lastError()));
        const QMap<QString, QString> password = {{"TESSARK_PASSWORD", address.password}};
        const QString url = serverUrl("postgresql", address);

        // No commented column: nothing to generate, and the fix is named.
        const Result none = tessark({"gen-model", url, table, "--class", "Gen", "--out", "gen"}, password);
        QCOMPARE(none.code, 1);
        QVERIFY2(none.err.contains("comment on column " + table + "."), qPrintable(none.err));
        QVERIFY(!QFileInfo(path("gen/gen.h")).exists());

        // The generator's catalogue query lists only commented columns.
        for (const char* column : {"id", "name", "score", "born"})
            QVERIFY2(raw.exec(QStringLiteral("comment on column %1.%2 is 'the %2'").arg(table, QLatin1String(column))),
                     qPrintable(raw.lastError()));
        const Result r = tessark({"gen-model", url, table.toUpper(), "--class", "Gen", "--key", "id", "--out", "gen",
                                  "--stream"},
                                 password);
        raw.exec(QStringLiteral("drop table %1").arg(table));
        QVERIFY2(r.code == 0, qPrintable(describe({"gen-model"}, r)));
        QVERIFY2(r.err.contains("warning: columns without a comment are left out of the class: note"), qPrintable(r.err));
        QCOMPARE(r.err.count('\n'), 1);
        const QString header = readFile(path("gen/gen.h"));
        for (const char* property : {"Q_PROPERTY(int id ", "Q_PROPERTY(QString name ", "Q_PROPERTY(double score ",
                                     "Q_PROPERTY(QDateTime born "})
            QVERIFY2(header.contains(QLatin1String(property)), property);
        QVERIFY(!header.contains("note"));
        QVERIFY(header.contains("* @brief         the score"));
        QVERIFY(QFileInfo(path("gen/gen.cpp")).isFile());
    }

    // ---- query and exec -----------------------------------------------------------

    void queryFormats_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        QTest::newRow("table") << QStringList{} << QStringLiteral("id | name | note       | score\n"
                                                                  "---+------+------------+------\n"
                                                                  " 1 | Ann  | NULL       |   1.5\n"
                                                                  " 2 |      | a,b \"q\"    |  NULL\n"
                                                                  " 3 | Bo   | two\\nlines |     0\n"
                                                                  "(3 rows)\n");
        QTest::newRow("table null text") << QStringList{"--null", "<null>"}
                                         << QStringLiteral("id | name | note       | score\n"
                                                           "---+------+------------+-------\n"
                                                           " 1 | Ann  | <null>     |    1.5\n"
                                                           " 2 |      | a,b \"q\"    | <null>\n"
                                                           " 3 | Bo   | two\\nlines |      0\n"
                                                           "(3 rows)\n");
        QTest::newRow("csv") << QStringList{"--format", "csv"}
                             << QStringLiteral("id,name,note,score\n"
                                               "1,Ann,,1.5\n"
                                               "2,\"\",\"a,b \"\"q\"\"\",\n"
                                               "3,Bo,\"two\nlines\",0\n");
    }

    void queryFormats()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        QVERIFY(writeFile(path("q.json"), R"({"database": "q.db", "tables": [{"name": "t", "columns": [
            {"name": "id", "type": "int", "primaryKey": true}, {"name": "name", "type": "QString"},
            {"name": "note", "type": "QString"}, {"name": "score", "type": "double"}]}]})"));
        ok({"create-db", "q.json"});
        const QString url = "sqlite:" + path("q.db");
        QCOMPARE(ok({"exec", url, "insert into t values (1, 'Ann', NULL, 1.5), (2, '', 'a,b \"q\"', NULL), "
                                  "(3, 'Bo', 'two' || char(10) || 'lines', 0)"}).out,
                 QStringLiteral("OK\n"));
        // A "*" comes out in the table's order, named columns in the statement's.
        QCOMPARE(ok(QStringList{"query", url, "select * from t order by id"} + options).out, expected);
        const Result named = ok({"query", url, "select score, id from t where name = 'Ann'", "--format", "csv"});
        QCOMPARE(named.out, QStringLiteral("score,id\n1.5,1\n"));
        const Result none = ok({"query", url, "select * from t where id > 10"});
        QCOMPARE(none.out, QStringLiteral("(0 rows)\n"));
    }

    void queryJson()
    {
        QVERIFY(!createShop().isEmpty());
        const QString url = "sqlite:" + path("shop.db");
        ok({"exec", url, "insert into customer(name, joined, score) values ('Ann', NULL, 2.5), ('', '2024-05-06', NULL)"});
        const Result r = ok({"query", url, "select id, name, joined, score from customer order by id", "--format",
                             "json"});
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(r.out));
        const QJsonArray rows = document.array();
        QCOMPARE(rows.size(), 2);
        const QJsonObject first = rows.at(0).toObject();
        const QJsonObject second = rows.at(1).toObject();
        QCOMPARE(first.value("id"), QJsonValue(1));
        QCOMPARE(first.value("name"), QJsonValue("Ann"));
        QCOMPARE(first.value("joined"), QJsonValue(QJsonValue::Null));
        QCOMPARE(first.value("score"), QJsonValue(2.5));
        QCOMPARE(second.value("name"), QJsonValue(""));
        QCOMPARE(second.value("joined"), QJsonValue("2024-05-06"));
        QCOMPARE(second.value("score"), QJsonValue(QJsonValue::Null));
        QCOMPARE(ok({"query", url, "select * from customer where id < 0", "--format", "json"}).out,
                 QStringLiteral("[\n]\n"));
    }

    void queryOnServers_data()
    {
        QTest::addColumn<int>("server");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("PostgreSQL") << int(Server::PostgreSQL) << "postgresql";
        QTest::newRow("MySQL") << int(Server::MySQL) << "mysql";
    }

    void queryOnServers()
    {
        QFETCH(int, server);
        QFETCH(QString, scheme);
        TESSARK_REQUIRE_SERVER(Server(server), address);
        const QString table = uniqueName(QStringLiteral("cli_query"));
        const QString url = serverUrl(qPrintable(scheme), address);
        const QMap<QString, QString> password = {{"TESSARK_PASSWORD", address.password}};
        ok({"exec", url, QStringLiteral("create table %1 (id int primary key, name varchar(20), score float)").arg(table)},
           password);
        const Result inserted = ok({"exec", url, QStringLiteral("insert into %1 values (1, 'Ann', 1.5), (2, '', NULL)")
                                                         .arg(table)},
                                   password);
        const Result tables = ok({"tables", url}, password);
        const Result columns = ok({"columns", url, table}, password);
        const Result csv = ok({"query", url, QStringLiteral("select id, name, score from %1 order by id").arg(table),
                               "--format", "csv"},
                              password);
        ok({"exec", url, QStringLiteral("drop table %1").arg(table)}, password);
        QCOMPARE(inserted.out, QStringLiteral("OK\n"));
        QVERIFY2(tables.out.split('\n').contains(table), qPrintable(tables.out));
        QCOMPARE(QStringList(columns.out.split('\n', Qt::SkipEmptyParts)).size(), 3);
        QCOMPARE(csv.out, QStringLiteral("id,name,score\n1,Ann,1.5\n2,\"\",\n"));
    }

    // ---- passwords --------------------------------------------------------------

    void passwordFromEnvironmentIsUsed()
    {
        // The server knows the test account's password: a wrong one from the environment must be refused.
        TESSARK_REQUIRE_SERVER(Server::MySQL, address);
        const Result r = tessark({"tables", serverUrl("mysql", address)},
                                 {{"TESSARK_PASSWORD", address.password + "wrong"}});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("Access denied") && r.err.contains("using password: YES"), qPrintable(r.err));
    }

    void passwordInUrlWarnsAndStaysHidden()
    {
        const Result r = tessark({"tables", "postgresql://someone:s3cr3t@127.0.0.1:1/db"});
        QCOMPARE(r.code, 1);
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).contains("warning: a password in the URL is visible"), qPrintable(r.err));
        QVERIFY2(lines.at(1).contains("cannot connect to postgresql://someone@127.0.0.1:1/db"), qPrintable(r.err));
        QVERIFY(!r.err.contains("s3cr3t"));
    }

    // ---- bad input ------------------------------------------------------------------

    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("no command") << QStringList{} << 2 << "no command";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "unknown command \"frobnicate\"";
        QTest::newRow("unknown option") << QStringList{"tables", "--bogus", "sqlite:x"} << 2
                                        << "tables: Unknown option 'bogus'";
        QTest::newRow("missing argument") << QStringList{"columns", "sqlite:x"} << 2 << "columns: missing TABLE";
        QTest::newRow("extra argument") << QStringList{"query", "sqlite:x", "select", "1"} << 2
                                        << "unexpected argument \"1\"";
        QTest::newRow("empty sql") << QStringList{"exec", "sqlite:x", " "} << 2 << "the SQL statement is empty";
        QTest::newRow("bad format") << QStringList{"query", "sqlite:x", "select 1", "--format", "xml"} << 2
                                    << "unknown --format \"xml\"";

        QTest::newRow("url: no scheme") << QStringList{"tables", "shop.db"} << 2 << "sqlite:shop.db";
        QTest::newRow("url: unknown kind") << QStringList{"tables", "mongodb://u@h/db"} << 2
                                           << "unknown database kind \"mongodb\"";
        QTest::newRow("url: no user") << QStringList{"tables", "postgresql://127.0.0.1/db"} << 2 << "names no user";
        QTest::newRow("url: no database") << QStringList{"tables", "mysql://u@127.0.0.1:3306"} << 2
                                          << "needs one DB name after the host";
        QTest::newRow("url: bad port") << QStringList{"tables", "postgresql://u@h:port/db"} << 2
                                       << "is not a valid URL (Invalid port";
        QTest::newRow("url: empty sqlite path") << QStringList{"tables", "sqlite:"} << 2 << "names no file";

        QTest::newRow("missing sqlite file") << QStringList{"tables", "sqlite:missing.db"} << 2
                                             << "no SQLite database at";
        QTest::newRow("missing schema file") << QStringList{"create-db", "missing.json"} << 2 << "no such file";

        QTest::newRow("refused postgresql") << QStringList{"tables", "postgresql://tessark@127.0.0.1:1/db"} << 1
                                            << "cannot connect to postgresql://tessark@127.0.0.1:1/db: "
                                               "connection to server at \"127.0.0.1\", port 1 failed: Connection refused";
        QTest::newRow("refused mysql") << QStringList{"query", "mysql://root@127.0.0.1:1/db", "select 1"} << 1
                                       << "cannot connect to mysql://root@127.0.0.1:1/db: Can't connect";
        QTest::newRow("oracle") << QStringList{"tables", "oracle://scott@127.0.0.1:1521/orcl"} << 1
                                << "Qt's Oracle driver (QOCI) is not installed";

        QTest::newRow("unknown table: columns") << QStringList{"columns", "sqlite:shop.db", "nosuch"} << 1
                                                << "no table \"nosuch\" in sqlite:shop.db";
        QTest::newRow("unknown table: gen-model")
                << QStringList{"gen-model", "sqlite:shop.db", "nosuch", "--class", "A", "--out", "gen"} << 1
                << "no table \"nosuch\" in sqlite:shop.db";
        QTest::newRow("bad sql: query") << QStringList{"query", "sqlite:shop.db", "select * from nosuch"} << 1
                                        << "query failed on sqlite:shop.db: no such table: nosuch";
        QTest::newRow("bad sql: exec") << QStringList{"exec", "sqlite:shop.db", "update nosuch set a = 1"} << 1
                                       << "statement failed on sqlite:shop.db: no such table: nosuch";
        QTest::newRow("gen-model: no class") << QStringList{"gen-model", "sqlite:shop.db", "customer", "--out", "g"}
                                             << 2 << "--class NAME is missing";
        QTest::newRow("gen-model: bad class")
                << QStringList{"gen-model", "sqlite:shop.db", "customer", "--class", "2x", "--out", "g"} << 2
                << "--class 2x is not a C++ identifier";
        QTest::newRow("gen-model: no out") << QStringList{"gen-model", "sqlite:shop.db", "customer", "--class", "A"}
                                           << 2 << "--out DIR is missing";
        QTest::newRow("gen-model: bad key")
                << QStringList{"gen-model", "sqlite:shop.db", "customer", "--class", "A", "--out", "g", "--key", "nope"}
                << 2 << "--key nope is not a column of the class; its columns are id, name, joined, score";
        QTest::newRow("gen-model: key case")
                << QStringList{"gen-model", "sqlite:shop.db", "customer", "--class", "A", "--out", "g", "--key", "ID"}
                << 2 << "--key ID: the column is spelt \"id\"";
        QTest::newRow("gen-model: mysql") << QStringList{"gen-model", "mysql://u@h/db", "t", "--class", "A", "--out", "g"}
                                          << 2 << "generated from SQLite and PostgreSQL tables, not from mysql://";
    }

    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QVERIFY(!createShop().isEmpty());
        const Result r = tessark(args);
        QVERIFY2(r.finished, qPrintable(describe(args, r)));
        QVERIFY2(r.code == code, qPrintable(describe(args, r)));
        QVERIFY2(r.err.startsWith("tessark: ") && r.err.contains(message), qPrintable(describe(args, r)));
        QVERIFY2(r.err.count('\n') == 1 && r.err.endsWith('\n'), qPrintable(describe(args, r)));
        QVERIFY2(r.out.isEmpty(), qPrintable(describe(args, r)));
        QVERIFY(!QFileInfo(path("gen")).exists());
        QVERIFY(!QFileInfo(path("g")).exists());
    }

    void failureMessageIsTheLoggedDriverText()
    {
        const Result r = tessark({"query", "postgresql://tessark@127.0.0.1:1/db", "select 1"});
        QCOMPARE(r.code, 1);
        const QString log = readFile(todayLog());
        QVERIFY2(!log.isEmpty(), "the library wrote no log entry");
        // The entry: stamp line, the library's heading line, the driver's text, the separator.
        const QStringList lines = log.split('\n');
        QVERIFY(lines.size() > 3);
        const QString driver = QStringList(lines.mid(2)).join(' ').section("--------------------", 0, 0).simplified();
        QVERIFY2(!driver.isEmpty() && r.err.contains(driver), qPrintable(log + "\n" + r.err));
    }
};

TESSARK_TEST_MAIN(TestCli)

#include "tst_cli.moc"
