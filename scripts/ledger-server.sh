#!/usr/bin/env bash
# A PostgreSQL server of the test command's own, for the shared ledger's tests: a cluster
# in a temporary folder, listening on 127.0.0.1 at a free port, with a role and database
# for the tests and a password made for this run. Sourced by test.sh (as root, after the
# postgresql package is installed): start_ledger_server exports TAVREL_TEST_POSTGRES
# ("host=…;port=…;dbname=…;user=…;password=…"), stop_ledger_server ends it and removes it.

ledger_server_dir=""

start_ledger_server() {
    local bin port password
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    if [[ -z "$bin" ]] || ! id postgres >/dev/null 2>&1; then
        echo "No PostgreSQL server to start: the shared ledger's tests will skip." >&2
        return 0
    fi
    ledger_server_dir=$(mktemp -d /tmp/tavrel-ledger-server-XXXXXX)
    chown postgres: "$ledger_server_dir"
    password=$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')
    # The server's own files are the postgres user's: a cluster is never run as root.
    runuser -u postgres -- "$bin/initdb" -D "$ledger_server_dir/data" --auth-local=trust --auth-host=scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 >"$ledger_server_dir/initdb.log" 2>&1
    # TLS, as an office's server has it (the program connects over nothing else): a
    # certificate of the run's own.
    openssl req -new -x509 -days 2 -nodes -subj "/CN=127.0.0.1" -keyout "$ledger_server_dir/server.key" \
        -out "$ledger_server_dir/server.crt" >/dev/null 2>&1
    chown postgres: "$ledger_server_dir/server.key" "$ledger_server_dir/server.crt"
    chmod 600 "$ledger_server_dir/server.key"
    # A port chosen at random, another where it is taken.
    local attempt
    for attempt in 1 2 3 4 5; do
        port=$(shuf -i 40000-59999 -n 1)
        runuser -u postgres -- "$bin/pg_ctl" -D "$ledger_server_dir/data" -l "$ledger_server_dir/server.log" -w \
            -o "-p $port -k $ledger_server_dir -c listen_addresses=127.0.0.1 -c ssl=on \
                -c ssl_cert_file=$ledger_server_dir/server.crt -c ssl_key_file=$ledger_server_dir/server.key" \
            start >/dev/null && break
        [[ $attempt == 5 ]] && return 1
    done
    runuser -u postgres -- "$bin/psql" -h "$ledger_server_dir" -p "$port" -d postgres -q -v ON_ERROR_STOP=1 \
        -c "CREATE ROLE tavrel LOGIN PASSWORD '$password'" -c "CREATE DATABASE tavrel_ledger OWNER tavrel" >/dev/null
    export TAVREL_TEST_POSTGRES="host=127.0.0.1;port=$port;dbname=tavrel_ledger;user=tavrel;password=$password"
    ledger_server_bin=$bin
}

stop_ledger_server() {
    if [[ -n "$ledger_server_dir" && -d "$ledger_server_dir" ]]; then
        runuser -u postgres -- "$ledger_server_bin/pg_ctl" -D "$ledger_server_dir/data" -m fast -w stop >/dev/null 2>&1 || true
        rm -rf "$ledger_server_dir"
    fi
}
