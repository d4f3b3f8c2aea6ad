// The tessark command-line tool, run as a user runs it: the built binary in a
// child process, judged by its exit code, stdout, stderr and the files it leaves.
#include <QJsonDocument>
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
            .arg(args.join(' ')).arg(r.code).arg(r.out, r.err);
}

// name -> sql of every table and index in a SQLite file, read on a connection of the test's own.
QMap<QString, QString> schemaOf(const QString& path)
{
    QMap<QString, QString> result;
    const QString name = uniqueName("inspect");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q("select name, sql from sqlite_master where name not like 'sqlite_%'", db);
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
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QString serverUrl(const QString& scheme, const ServerAddress& a)
{
    return QStringLiteral("%1://%2@%3:%4/%5").arg(scheme, a.user, a.host).arg(a.port).arg(a.dbname);
}

// A description with every Qt type the library maps and both index orders.
const QByteArray shopSchema = R"({"database": "shop.db", "tables": [
    {"name": "customer", "index": "customer_by_name", "columns": [
       {"name": "id", "type": "int", "primaryKey": true, "autoIncrement": true},
       {"name": "name", "type": "QString", "index": true},
       {"name": "joined", "type": "QDateTime", "index": true, "descending": true},
       {"name": "score", "type": "double"}]},
    {"name": "purchase", "columns": [
       {"name": "id", "type": "qint64", "primaryKey": true}, {"name": "customer_id", "type": "int"},
       {"name": "total", "type": "float"}, {"name": "receipt", "type": "QByteArray"}]}]})";

// Descriptions of x.db for the checks of bad descriptions.
QByteArray described(const QByteArray& tables)
{
    return R"({"database": "x.db", "tables": [)" + tables + "]}";
}

QByteArray table(const QByteArray& columns, const QByteArray& name = "t")
{
    return R"({"name": ")" + name + R"(", "columns": [{)" + columns + "}]}";
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_dir;

    QString path(const QString& name) const { return m_dir->filePath(name); }

    // Runs the tool in the test's folder with its own log and data folders, no
    // password in the environment and stdin an open pipe nobody writes to: a
    // tool that waited on stdin would time out here.
    Result tessark(const QStringList& args, const QMap<QString, QString>& environment = {}, bool withLog = true)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir->path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TESSARK_PASSWORD");
        env.insert("XDG_DATA_HOME", path("xdg-data"));
        for (auto it = environment.constBegin(); it != environment.constEnd(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.start(TESSARK_CLI, withLog && !args.isEmpty() ? args + QStringList{"--log", path("logs")} : args);
        Result r;
        r.finished = process.waitForStarted(timeoutMs) && process.waitForFinished(timeoutMs);
        if (!r.finished) {
            process.kill();
            process.waitForFinished();
        }
        r.code = r.finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // A run that must succeed quietly.
    Result ok(const QStringList& args, const QMap<QString, QString>& environment = {})
    {
        const Result r = tessark(args, environment);
        [&]() { QVERIFY2(r.finished && r.code == 0 && r.err.isEmpty(), qPrintable(describe(args, r))); }();
        return r;
    }

    QString createShop()
    {
        if (!writeFile(path("shop.json"), shopSchema) || tessark({"create-db", path("shop.json")}).code != 0)
            return QString();
        return path("shop.db");
    }

private slots:
    void initTestCase()
    {
        installMessageGuard();
        QVERIFY2(QFileInfo(TESSARK_CLI).isExecutable(), TESSARK_CLI);
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void cleanup() { m_dir.reset(); }

    void help_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("overview") << QStringList{"--help"} << "Usage: tessark COMMAND";
        QTest::newRow("help word") << QStringList{"help"} << "gen-model";
        QTest::newRow("help command") << QStringList{"help", "query"} << "Usage: tessark query [options] CONNECTION SQL";
        for (const char* command : {"demo", "create-db", "gen-model", "tables", "columns", "query", "exec"}) {
            QTest::newRow(command) << QStringList{command, "--help"}
                                   << QStringLiteral("Usage: tessark %1 [options]").arg(command);
        }
    }

    void help()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const Result r = tessark(args, {}, false);
        QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(describe(args, r)));
        QVERIFY2(r.out.contains(expected), qPrintable(r.out));
        QVERIFY2(!r.out.contains(TESSARK_CLI), "help names the program by its path");
    }

    void demoEndToEnd()
    {
        const QStringList args = {"demo", "--db", path("demo/demo.db"), "--out", path("gen")};
        const QString todayLog = path("logs/" + QLocale::c().toString(QDate::currentDate(), "yyyy-MM-dd") + ".log");
        for (int run = 1; run <= 2; ++run) { // the second run replaces the first one's file
            const Result r = ok(args);
            if (QTest::currentTestFailed())
                return;
            // The numbered steps in order, with what some of them report.
            int at = 0;
            for (const char* step : {" 1. log folder", " 2. create database", " 3. connect", " 4. insert",
                                     "keys read back: id 1 \"Dune\", id 2 \"Emma\", id 3 \"Ulysses\"", " 5. update",
                                     " 6. page", "Query(0, 2, record) -> ids 1, 2; Query(2, 2, record) -> id 3",
                                     " 7. count", " 8. delete", " 9. log a failure",
                                     "the log's new entry says: no such table: no_such_table", "10. generate"}) {
                at = r.out.indexOf(QLatin1String(step), at);
                QVERIFY2(at >= 0, qPrintable(QStringLiteral("\"%1\" missing or out of order:\n%2").arg(QLatin1String(step), r.out)));
            }
            QVERIFY2(r.out.contains(todayLog), qPrintable(r.out));

            // What the steps claim is in the file and the log.
            QCOMPARE(ok({"query", "sqlite:" + path("demo/demo.db"), "select id, title, price from book", "--format",
                         "csv"}).out,
                     QStringLiteral("id,title,price\n2,Emma,6.5\n3,Ulysses,12\n"));
            const QString log = readFile(todayLog);
            QCOMPARE(log.count("\n--------------------\n\n"), run);
            QVERIFY2(log.contains("no such table: no_such_table"), qPrintable(log));
        }
        const QString header = readFile(path("gen/book.h"));
        for (const char* line : {"Q_PROPERTY(int id ", "Q_PROPERTY(QString title ", "Q_PROPERTY(QString author ",
                                 "Q_PROPERTY(double price ", "Q_PROPERTY(QDateTime added ", "Key = \"id\";"})
            QVERIFY2(header.contains(QLatin1String(line)), line);
        QVERIFY(readFile(path("gen/book.cpp")).contains("operator<<(QDataStream& out, Book& data)"));
        QVERIFY(schemaOf(path("demo/demo.db")).value("book_by_author").contains("author ASC"));
    }

    void demoDefaultsUnderUserDataFolder()
    {
        const Result r = tessark({"demo"}, {}, false);
        QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(describe({"demo"}, r)));
        const QString data = path("xdg-data/tessark");
        QVERIFY(QFileInfo(data + "/demo/demo.db").isFile());
        QVERIFY(QFileInfo(data + "/demo/generated/book.h").isFile());
        QCOMPARE(QDir(data + "/logs").entryList({"*.log"}).size(), 1);
        QVERIFY2(r.out.contains(data + "/logs"), qPrintable(r.out));
    }

    void createDbThenTablesAndColumns()
    {
        QVERIFY(writeFile(path("shop.json"), shopSchema));
        QCOMPARE(ok({"create-db", "shop.json"}).out,
                 QStringLiteral("created %1: customer (4 columns), purchase (4 columns)\n").arg(path("shop.db")));
        const QMap<QString, QString> schema = schemaOf(path("shop.db"));
        QCOMPARE(schema.keys(), (QStringList{"customer", "customer_by_name", "purchase"}));
        QCOMPARE(schema.value("customer"), QStringLiteral("CREATE TABLE customer(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                                          "name TEXT  ,joined TIMESTAMP  ,score DOUBLE  )"));
        QCOMPARE(schema.value("customer_by_name"),
                 QStringLiteral("CREATE INDEX customer_by_name ON customer(name ASC,joined DESC)"));
        QCOMPARE(schema.value("purchase"), QStringLiteral("CREATE TABLE purchase(id INTEGER PRIMARY KEY ,"
                                                          "customer_id INTEGER  ,total FLOAT  ,receipt BLOB  )"));

        const QString url = "sqlite:" + path("shop.db");
        QCOMPARE(ok({"tables", url}).out, QStringLiteral("customer\npurchase\nsqlite_sequence\n"));
        QCOMPARE(ok({"columns", url, "customer"}).out, QStringLiteral("id\nname\njoined\nscore\n"));
        QCOMPARE(ok({"columns", url, "PURCHASE"}).out, QStringLiteral("id\ncustomer_id\ntotal\nreceipt\n"));
    }

    void createDbPaths()
    {
        // The DATABASE argument wins over the description's path, relative to the working folder;
        // without it "database" is relative to the description.
        QVERIFY(QDir().mkpath(path("schemas")));
        QVERIFY(writeFile(path("schemas/shop.json"), shopSchema));
        ok({"create-db", "schemas/shop.json", "elsewhere.db"});
        QVERIFY(QFileInfo(path("elsewhere.db")).isFile());
        ok({"create-db", "schemas/shop.json"});
        QVERIFY(QFileInfo(path("schemas/shop.db")).isFile());
        QVERIFY(!QFileInfo(path("shop.db")).exists());
        // An existing file is replaced on request (refused without it: see badInput).
        ok({"create-db", "schemas/shop.json", "--force"});
    }

    void badSchema_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        auto row = [](const char* name, const QByteArray& json, const char* message, int code = 2) {
            QTest::newRow(name) << json << code << QString(message);
        };
        row("syntax", "{\n  \"tables\": [\n    {\"name\": \"t\",,}\n  ]\n}", "shop.json:3:19: bad JSON:");
        row("not an object", "[1, 2]", "must be a JSON object");
        row("no tables", R"({"database": "x.db"})", "\"tables\" is missing");
        row("no database", R"({"tables": [{"name": "t", "columns": [{"name": "a", "type": "int"}]}]})",
            "no \"database\" path");
        row("unknown column key", described(table(R"("name": "a", "type": "int", "primarykey": true)")),
            "tables[0].columns[0]: unknown key \"primarykey\"");
        row("flag not bool", described(table(R"("name": "a", "type": "int", "index": "yes")")),
            "\"index\" must be true or false");
        row("type case", described(table(R"("name": "a", "type": "qstring")")),
            "unknown type \"qstring\"; did you mean \"QString\"?");
        row("type unknown", described(table(R"("name": "a", "type": "QColor")")),
            "unknown type \"QColor\"; use a Qt type name: int,");
        row("name not plain", described(table(R"("name": "a", "type": "int")", "my table")),
            "\"my table\" is not a plain SQL name");
        row("no columns", described(R"({"name": "t", "columns": []})"),
            "tables[0]: \"columns\" must be a non-empty array");
        row("two keys", described(table(R"("name": "a", "type": "int", "primaryKey": true},
                                           {"name": "b", "type": "int", "primaryKey": true)")),
            "tables[0].columns[1]: a second \"primaryKey\"");
        row("same column twice", described(table(R"("name": "a", "type": "int"}, {"name": "A", "type": "int")")),
            "a second column named \"A\"");
        const QByteArray plainTable = table(R"("name": "a", "type": "int")");
        row("same table twice", described(plainTable + ", " + plainTable), "tables[1]: a second table named \"t\"");
        row("auto-increment text",
            described(table(R"("name": "a", "type": "QString", "primaryKey": true, "autoIncrement": true)")),
            "\"autoIncrement\" needs \"primaryKey\": true and an integer type");
        row("descending unindexed", described(table(R"("name": "a", "type": "int", "descending": true)")),
            "\"descending\" orders an index; add \"index\": true");
        row("index over nothing", described(R"({"name": "t", "index": "ix", "columns": [{"name": "a", "type": "int"}]})"),
            "\"index\" names an index over no column");
        // A keyword as a name passes the description's checks; SQLite's own words say why it fails.
        row("refused by SQLite",
            described(table(R"("name": "a", "type": "int")", "ok") + ", "
                      + table(R"("name": "order", "type": "int")", "k")),
            "create-db: table k was not created: near \"order\": syntax error", 1);
    }

    void badSchema()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, code);
        QFETCH(QString, message);
        QVERIFY(writeFile(path("shop.json"), json));
        const QStringList args = {"create-db", "shop.json"};
        const Result r = tessark(args);
        const QString prefix = code == 2 ? "tessark: shop.json" : "tessark: ";
        QVERIFY2(r.code == code && r.out.isEmpty() && r.err.startsWith(prefix) && r.err.contains(message)
                         && r.err.count('\n') == 1,
                 qPrintable(describe(args, r)));
        if (code == 2)
            QVERIFY(!QFileInfo(path("x.db")).exists());
    }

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
        QVERIFY(ok({"gen-model", url, "customer", "--class", "Plain", "--out", "gen"}).out.contains("note: no --key"));
        QVERIFY(readFile(path("gen/plain.h")).contains("explicit Plain(){TableName = \"customer\";}"));
        QVERIFY(!QFileInfo(path("gen/plain.cpp")).exists());

        // A column without a Qt type is generated anyway, with a warning.
        const Result untyped = tessark({"gen-model", url, "purchase", "--class", "Purchase", "--out", "gen"});
        QCOMPARE(untyped.code, 0);
        QVERIFY2(untyped.err.contains("warning: column receipt (declared \"BLOB\") has no Qt type"),
                 qPrintable(untyped.err));
        QVERIFY(QFileInfo(path("gen/purchase.h")).isFile());
    }

    void genModelPostgresql()
    {
        TESSARK_REQUIRE_SERVER(Server::PostgreSQL, address);
        const QString table = uniqueName("cli_gen");
        RawConnection raw(address);
        QVERIFY2(raw.isOpen(), qPrintable(raw.lastError()));
        QVERIFY2(raw.exec(QStringLiteral("create table %1 (id serial primary key, name varchar(40), score float8, "
                                         "born timestamp, note text)").arg(table)),
                 qPrintable(raw.lastError()));
        const QMap<QString, QString> password = {{"TESSARK_PASSWORD", address.password}};
        const QString url = serverUrl("postgresql", address);

        // No commented column: nothing to generate, and the fix is named.
        const Result none = tessark({"gen-model", url, table, "--class", "Gen", "--out", "gen"}, password);
        QVERIFY2(none.code == 1 && none.err.contains("comment on column " + table + "."), qPrintable(none.err));
        QVERIFY(!QFileInfo(path("gen/gen.h")).exists());

        // Only commented columns are generated; the table name's case does not matter.
        for (const char* column : {"id", "name", "score", "born"})
            QVERIFY2(raw.exec(QStringLiteral("comment on column %1.%2 is 'the %2'").arg(table, QLatin1String(column))),
                     qPrintable(raw.lastError()));
        const Result r = tessark({"gen-model", url, table.toUpper(), "--class", "Gen", "--key", "id", "--out", "gen",
                                  "--stream"}, password);
        raw.exec(QStringLiteral("drop table %1").arg(table));
        QVERIFY2(r.code == 0 && r.err.count('\n') == 1
                         && r.err.contains("warning: columns without a comment are left out of the class: note"),
                 qPrintable(describe({"gen-model"}, r)));
        const QString header = readFile(path("gen/gen.h"));
        for (const char* line : {"Q_PROPERTY(int id ", "Q_PROPERTY(QString name ", "Q_PROPERTY(double score ",
                                 "Q_PROPERTY(QDateTime born ", "* @brief         the score"})
            QVERIFY2(header.contains(QLatin1String(line)), line);
        QVERIFY(!header.contains("note"));
        QVERIFY(QFileInfo(path("gen/gen.cpp")).isFile());
    }

    void queryFormats_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("none");
        QTest::newRow("table") << QStringList{} << QStringLiteral("id | name | note       | score\n"
                                                                  "---+------+------------+------\n"
                                                                  " 1 | Ann  | NULL       |   1.5\n"
                                                                  " 2 |      | a,b \"q\"    |  NULL\n"
                                                                  " 3 | Bo   | two\\nlines |     0\n"
                                                                  "(3 rows)\n")
                               << "(0 rows)\n";
        QTest::newRow("table null text") << QStringList{"--null", "<null>"}
                                         << QStringLiteral("id | name | note       | score\n"
                                                           "---+------+------------+-------\n"
                                                           " 1 | Ann  | <null>     |    1.5\n"
                                                           " 2 |      | a,b \"q\"    | <null>\n"
                                                           " 3 | Bo   | two\\nlines |      0\n"
                                                           "(3 rows)\n")
                                         << "(0 rows)\n";
        QTest::newRow("csv") << QStringList{"--format", "csv"}
                             << QStringLiteral("id,name,note,score\n1,Ann,,1.5\n2,\"\",\"a,b \"\"q\"\"\",\n"
                                               "3,Bo,\"two\nlines\",0\n")
                             << "";
        // Compared as parsed JSON: the layout is Qt's. (\u0022: moc misreads \" in a raw string.)
        QTest::newRow("json") << QStringList{"--format", "json"}
                              << R"([{"id": 1, "name": "Ann", "note": null, "score": 1.5},
                                     {"id": 2, "name": "", "note": "a,b \u0022q\u0022", "score": null},
                                     {"id": 3, "name": "Bo", "note": "two\nlines", "score": 0}])"
                              << "[\n]\n";
    }

    void queryFormats()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        QFETCH(QString, none);
        QVERIFY(writeFile(path("q.json"), R"({"database": "q.db", "tables": [{"name": "t", "columns": [
            {"name": "id", "type": "int", "primaryKey": true}, {"name": "name", "type": "QString"},
            {"name": "note", "type": "QString"}, {"name": "score", "type": "double"}]}]})"));
        ok({"create-db", "q.json"});
        const QString url = "sqlite:" + path("q.db");
        QCOMPARE(ok({"exec", url, "insert into t values (1, 'Ann', NULL, 1.5), (2, '', 'a,b \"q\"', NULL), "
                                  "(3, 'Bo', 'two' || char(10) || 'lines', 0)"}).out,
                 QStringLiteral("OK\n"));
        // A "*" comes out in the table's order, named columns in the statement's.
        const QString all = ok(QStringList{"query", url, "select * from t order by id"} + options).out;
        if (options.contains("json")) {
            QJsonParseError error;
            QCOMPARE(QJsonDocument::fromJson(all.toUtf8(), &error), QJsonDocument::fromJson(expected.toUtf8()));
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(all));
        } else {
            QCOMPARE(all, expected);
        }
        QCOMPARE(ok(QStringList{"query", url, "select * from t where id > 10"} + options).out, none);
        QCOMPARE(ok({"query", url, "select score, id from t where name = 'Ann'", "--format", "csv"}).out,
                 QStringLiteral("score,id\n1.5,1\n"));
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
        const QString table = uniqueName("cli_query");
        const QString url = serverUrl(scheme, address);
        const QMap<QString, QString> password = {{"TESSARK_PASSWORD", address.password}};
        auto run = [&](const QStringList& args) { return ok(args, password).out; };
        run({"exec", url, QStringLiteral("create table %1 (id int primary key, name varchar(20), score float)")
                                  .arg(table)});
        const QString inserted =
                run({"exec", url, QStringLiteral("insert into %1 values (1, 'Ann', 1.5), (2, '', NULL)").arg(table)});
        const QString tables = run({"tables", url});
        const QString columns = run({"columns", url, table});
        const QString csv = run({"query", url, QStringLiteral("select id, name, score from %1 order by id").arg(table),
                                 "--format", "csv"});
        run({"exec", url, QStringLiteral("drop table %1").arg(table)});
        QCOMPARE(inserted, QStringLiteral("OK\n"));
        QVERIFY2(tables.split('\n').contains(table), qPrintable(tables));
        QCOMPARE(columns.split('\n', Qt::SkipEmptyParts).size(), 3);
        QCOMPARE(csv, QStringLiteral("id,name,score\n1,Ann,1.5\n2,\"\",\n"));
    }

    void passwordFromEnvironmentIsUsed()
    {
        // The server knows the test account's password: a wrong one from the environment must be refused.
        TESSARK_REQUIRE_SERVER(Server::MySQL, address);
        const Result r = tessark({"tables", serverUrl("mysql", address)}, {{"TESSARK_PASSWORD", address.password + "x"}});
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

    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        auto row = [](const char* name, const QStringList& args, int code, const char* message) {
            QTest::newRow(name) << args << code << QString(message);
        };
        const QStringList gen = {"gen-model", "sqlite:shop.db", "customer"};

        // Usage errors exit 2.
        row("no command", {}, 2, "no command");
        row("unknown command", {"frobnicate"}, 2, "unknown command \"frobnicate\"");
        row("unknown option", {"tables", "--bogus", "sqlite:x"}, 2, "tables: Unknown option 'bogus'");
        row("missing argument", {"columns", "sqlite:x"}, 2, "columns: missing TABLE");
        row("extra argument", {"query", "sqlite:x", "select", "1"}, 2, "unexpected argument \"1\"");
        row("empty sql", {"exec", "sqlite:x", " "}, 2, "the SQL statement is empty");
        row("bad format", {"query", "sqlite:x", "select 1", "--format", "xml"}, 2, "unknown --format \"xml\"");
        row("url: no scheme", {"tables", "shop.db"}, 2, "sqlite:shop.db");
        row("url: unknown kind", {"tables", "mongodb://u@h/db"}, 2, "unknown database kind \"mongodb\"");
        row("url: no user", {"tables", "postgresql://127.0.0.1/db"}, 2, "names no user");
        row("url: no database", {"tables", "mysql://u@127.0.0.1:3306"}, 2, "needs one DB name after the host");
        row("url: bad port", {"tables", "postgresql://u@h:port/db"}, 2, "is not a valid URL (Invalid port");
        row("url: empty sqlite path", {"tables", "sqlite:"}, 2, "names no file");
        row("missing sqlite file", {"tables", "sqlite:missing.db"}, 2, "no SQLite database at");
        row("missing schema file", {"create-db", "missing.json"}, 2, "no such file");
        row("database exists", {"create-db", "shop.json"}, 2, "exists; pass --force");
        row("demo over a foreign file", {"demo", "--db", "shop.db"}, 2, "is not a demo database");
        row("gen-model: no class", gen + QStringList{"--out", "g"}, 2, "--class NAME is missing");
        row("gen-model: bad class", gen + QStringList{"--class", "2x", "--out", "g"}, 2,
            "--class 2x is not a C++ identifier");
        row("gen-model: no out", gen + QStringList{"--class", "A"}, 2, "--out DIR is missing");
        row("gen-model: bad key", gen + QStringList{"--class", "A", "--out", "g", "--key", "nope"}, 2,
            "--key nope is not a column of the class; its columns are id, name, joined, score");
        row("gen-model: key case", gen + QStringList{"--class", "A", "--out", "g", "--key", "ID"}, 2,
            "--key ID: the column is spelt \"id\"");
        row("gen-model: mysql", {"gen-model", "mysql://u@h/db", "t", "--class", "A", "--out", "g"}, 2,
            "generated from SQLite and PostgreSQL tables, not from mysql://");

        // What the database or its driver refused exits 1.
        row("refused postgresql", {"tables", "postgresql://tessark@127.0.0.1:1/db"}, 1,
            "cannot connect to postgresql://tessark@127.0.0.1:1/db: "
            "connection to server at \"127.0.0.1\", port 1 failed: Connection refused");
        row("refused mysql", {"query", "mysql://root@127.0.0.1:1/db", "select 1"}, 1,
            "cannot connect to mysql://root@127.0.0.1:1/db: Can't connect");
        row("oracle", {"tables", "oracle://scott@127.0.0.1:1521/orcl"}, 1, "Qt's Oracle driver (QOCI) is not installed");
        row("unknown table: columns", {"columns", "sqlite:shop.db", "nosuch"}, 1, "no table \"nosuch\" in sqlite:shop.db");
        row("unknown table: gen-model", {"gen-model", "sqlite:shop.db", "nosuch", "--class", "A", "--out", "gen"}, 1,
            "no table \"nosuch\" in sqlite:shop.db");
        row("bad sql: query", {"query", "sqlite:shop.db", "select * from nosuch"}, 1,
            "query failed on sqlite:shop.db: no such table: nosuch");
        row("bad sql: exec", {"exec", "sqlite:shop.db", "update nosuch set a = 1"}, 1,
            "statement failed on sqlite:shop.db: no such table: nosuch");
    }

    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const QString shop = createShop();
        QVERIFY(!shop.isEmpty());
        const QMap<QString, QString> before = schemaOf(shop);
        const Result r = tessark(args);
        // One line on stderr, nothing on stdout, nothing written.
        QVERIFY2(r.finished && r.code == code && r.out.isEmpty() && r.err.startsWith("tessark: ")
                         && r.err.contains(message) && r.err.count('\n') == 1 && r.err.endsWith('\n'),
                 qPrintable(describe(args, r)));
        QVERIFY(!QFileInfo(path("gen")).exists());
        QVERIFY(!QFileInfo(path("g")).exists());
        QCOMPARE(schemaOf(shop), before);
    }
};

TESSARK_TEST_MAIN(TestCli)

#include "tst_cli.moc"
