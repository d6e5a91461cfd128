#!/usr/bin/env bash
# A Dovecot IMAP server of the test command's own, for fetching invoices from the mailbox:
# its configuration, mail and logs in a temporary folder, listening on 127.0.0.1 at two
# free ports (STARTTLS and implicit TLS), with a user and password made for this run and
# a certificate authority of the run's own that the tests trust explicitly. Sourced by
# test.sh (as root, after the dovecot-imapd package is installed): start_mail_server
# exports TAVREL_TEST_IMAP ("host=…;port=…;tlsPort=…;user=…;password=…;ca=…"),
# stop_mail_server ends it and removes it.

mail_server_dir=""

start_mail_server() {
    if ! command -v dovecot >/dev/null 2>&1 || ! id dovecot >/dev/null 2>&1; then
        echo "No Dovecot server to start: the mailbox's tests will skip." >&2
        return 0
    fi
    mail_server_dir=$(mktemp -d /tmp/tavrel-mail-server-XXXXXX)
    chmod 755 "$mail_server_dir"
    local password mail_user uid gid
    password=$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')
    mail_user=tavrel
    # The mail is the dovecot user's: a server never delivers as root.
    uid=$(id -u dovecot)
    gid=$(id -g dovecot)
    # An authority of the run's own, and the server's certificate signed by it for 127.0.0.1.
    openssl req -new -x509 -days 2 -nodes -subj "/CN=Tavrel test authority" -keyout "$mail_server_dir/ca.key" \
        -out "$mail_server_dir/ca.crt" >/dev/null 2>&1
    openssl req -new -nodes -subj "/CN=127.0.0.1" -keyout "$mail_server_dir/server.key" \
        -out "$mail_server_dir/server.csr" >/dev/null 2>&1
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$mail_server_dir/san.ext"
    openssl x509 -req -days 2 -in "$mail_server_dir/server.csr" -CA "$mail_server_dir/ca.crt" \
        -CAkey "$mail_server_dir/ca.key" -CAcreateserial -extfile "$mail_server_dir/san.ext" \
        -out "$mail_server_dir/server.crt" >/dev/null 2>&1
    chmod 600 "$mail_server_dir/server.key" "$mail_server_dir/ca.key"
    printf '%s:{PLAIN}%s\n' "$mail_user" "$password" >"$mail_server_dir/passwd"
    chmod 640 "$mail_server_dir/passwd"
    chgrp dovecot "$mail_server_dir/passwd"
    mkdir -p "$mail_server_dir/home" "$mail_server_dir/run" "$mail_server_dir/state"
    chown dovecot: "$mail_server_dir/home"
    local attempt port tls_port
    for attempt in 1 2 3 4 5; do
        port=$(shuf -i 40000-59999 -n 1)
        tls_port=$((port + 1))
        cat >"$mail_server_dir/dovecot.conf" <<EOF
base_dir = $mail_server_dir/run
state_dir = $mail_server_dir/state
log_path = $mail_server_dir/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = required
ssl_cert = <$mail_server_dir/server.crt
ssl_key = <$mail_server_dir/server.key
auth_mechanisms = plain login
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $mail_server_dir/passwd
}
userdb {
  driver = static
  args = uid=$uid gid=$gid home=$mail_server_dir/home/%u
}
mail_location = maildir:~/Maildir
first_valid_uid = $uid
default_internal_user = dovecot
default_login_user = dovenull
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = $port
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $tls_port
    ssl = yes
  }
}
service anvil {
  chroot =
}
service imap-login {
  chroot =
}
EOF
        dovecot -c "$mail_server_dir/dovecot.conf" >"$mail_server_dir/start.log" 2>&1 && break
        [[ $attempt == 5 ]] && { cat "$mail_server_dir/start.log" >&2; return 1; }
    done
    export TAVREL_TEST_IMAP="host=127.0.0.1;port=$port;tlsPort=$tls_port;user=$mail_user;password=$password;ca=$mail_server_dir/ca.crt"
}

stop_mail_server() {
    if [[ -n "$mail_server_dir" && -d "$mail_server_dir" ]]; then
        doveadm -c "$mail_server_dir/dovecot.conf" stop >/dev/null 2>&1 || pkill -f "dovecot -c $mail_server_dir" || true
        rm -rf "$mail_server_dir"
    fi
}
