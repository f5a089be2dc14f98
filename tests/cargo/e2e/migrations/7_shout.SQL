upper-case suffix: not a migration
