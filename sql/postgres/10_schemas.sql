-- One schema per schema of the suite.

create schema if not exists norva;
create schema if not exists norva_fis;
create schema if not exists norva_ven;
create schema if not exists norva_pcp;
create schema if not exists norva_mat;
create schema if not exists norva_pec;
