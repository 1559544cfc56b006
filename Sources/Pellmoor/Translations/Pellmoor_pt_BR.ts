<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name>Pellmoor</name>
    <message>
        <source>You</source>
        <translation>Você</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Desconhecido</translation>
    </message>
    <message>
        <source>Encrypted — enter the Finder backup password</source>
        <translation>Criptografado — digite a senha do backup do Finder</translation>
    </message>
    <message>
        <source>Selected</source>
        <translation>Selecionado</translation>
    </message>
    <message>
        <source>iPhone</source>
        <translation>iPhone</translation>
    </message>
    <message>
        <source>iOS %1</source>
        <translation>iOS %1</translation>
    </message>
    <message>
        <source>Finder backup</source>
        <translation>Backup do Finder</translation>
    </message>
    <message>
        <source>Looking for iPhone backups…</source>
        <translation>Procurando backups do iPhone…</translation>
    </message>
    <message>
        <source>These Finder backups are on this Mac. Choose one to export.</source>
        <translation>Estes backups do Finder estão neste Mac. Escolha um para exportar.</translation>
    </message>
    <message>
        <source>Export chats and media from a Finder iPhone backup for WhatsApp</source>
        <translation>Exporte conversas e mídias do WhatsApp a partir de um backup do iPhone feito no Finder</translation>
    </message>
    <message>
        <source>Choose other folder…</source>
        <translation>Escolher outra pasta…</translation>
    </message>
    <message>
        <source>Reading this backup…</source>
        <translation>Lendo este backup…</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
    <message>
        <source>Choose a folder on this Mac, such as Documents or Desktop.</source>
        <translation>Escolha uma pasta neste Mac, como Documentos ou Mesa.</translation>
    </message>
    <message>
        <source>Start Export</source>
        <translation>Iniciar Exportação</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Export another backup</source>
        <translation>Exportar outro backup</translation>
    </message>
    <message>
        <source>Open Chat Archive</source>
        <translation>Abrir Arquivo de Conversas</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <translation>Mostrar no Finder</translation>
    </message>
    <message>
        <source>Step 1 of 3 — Choose a backup</source>
        <translation>Passo 1 de 3 — Escolha um backup</translation>
    </message>
    <message>
        <source>Step 2 of 3 — Choose what to export</source>
        <translation>Passo 2 de 3 — Escolha o que exportar</translation>
    </message>
    <message>
        <source>Step 3 of 3 — Exporting</source>
        <translation>Passo 3 de 3 — Exportando</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Concluído</translation>
    </message>
    <message>
        <source>Something went wrong</source>
        <translation>Algo deu errado</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Where to save</source>
        <translation>Onde salvar</translation>
    </message>
    <message>
        <source>Save to</source>
        <translation>Salvar em</translation>
    </message>
    <message>
        <source>Will copy</source>
        <translation>Total a copiar</translation>
    </message>
    <message>
        <source>Free space</source>
        <translation>Espaço livre</translation>
    </message>
    <message>
        <source>Choose folder…</source>
        <translation>Escolher pasta…</translation>
    </message>
    <message>
        <source>Enough</source>
        <translation>Suficiente</translation>
    </message>
    <message>
        <source>Not enough — choose another disk</source>
        <translation>Insuficiente — escolha outro disco</translation>
    </message>
    <message>
        <source>Export finished</source>
        <translation>Exportação concluída</translation>
    </message>
    <message>
        <source>Saved to</source>
        <translation>Salvo em</translation>
    </message>
    <message>
        <source>Open the Chat Archive to read conversations in a browser, or show the folder in Finder.</source>
        <translation>Abra o Arquivo de Conversas para ler as conversas no navegador ou mostre a pasta no Finder.</translation>
    </message>
    <message>
        <source>%1 copied · %2 already present · %3 transcripts · %4 failed</source>
        <translation>%1 copiados · %2 já existentes · %3 transcrições · %4 com falha</translation>
    </message>
    <message>
        <source> · %1 archive links missing files</source>
        <translation> · %1 links sem arquivo de mídia</translation>
    </message>
    <message>
        <source>This backup is encrypted</source>
        <translation>Este backup está criptografado</translation>
    </message>
    <message>
        <source>Enter the password you set in Finder when you turned on Encrypt local backup. It is not your iPhone passcode.</source>
        <translation>Digite a senha que você definiu no Finder ao ativar Criptografar backup local. Não é o código de acesso do iPhone.</translation>
    </message>
    <message>
        <source>Backup password</source>
        <translation>Senha do backup</translation>
    </message>
    <message>
        <source>Remember this password in Keychain</source>
        <translation>Guardar esta senha nas Chaves</translation>
    </message>
    <message>
        <source>A saved password is ready. Continue to unlock, or type a different one.</source>
        <translation>Há uma senha guardada. Continue para desbloquear ou digite outra.</translation>
    </message>
    <message>
        <source>macOS is hiding your backups</source>
        <translation>O macOS está ocultando seus backups</translation>
    </message>
    <message>
        <source>Finder keeps iPhone backups in a protected folder. Grant Full Disk Access so this app can list them. Your backup is only read, never changed.</source>
        <translation>O Finder guarda os backups do iPhone em uma pasta protegida. Conceda Acesso Total ao Disco para que este app possa listá-los. Seu backup só é lido, nunca alterado.</translation>
    </message>
    <message>
        <source>1. Click Open System Settings.</source>
        <translation>1. Clique em Abrir Ajustes do Sistema.</translation>
    </message>
    <message>
        <source>2. Select Privacy &amp; Security, then Full Disk Access.</source>
        <translation>2. Selecione Privacidade e Segurança e, depois, Acesso Total ao Disco.</translation>
    </message>
    <message>
        <source>3. Turn on %1 in the list (add it with + if needed).</source>
        <translation>3. Ative o %1 na lista (adicione-o com + se necessário).</translation>
    </message>
    <message>
        <source>4. Come back here and click Check again.</source>
        <translation>4. Volte aqui e clique em Verificar de novo.</translation>
    </message>
    <message>
        <source>Open System Settings</source>
        <translation>Abrir Ajustes do Sistema</translation>
    </message>
    <message>
        <source>Check again</source>
        <translation>Verificar de novo</translation>
    </message>
    <message>
        <source>No backup yet?</source>
        <translation>Ainda não tem um backup?</translation>
    </message>
    <message>
        <source>Make a local backup in Finder, then come back and refresh this list.</source>
        <translation>Faça um backup local no Finder e depois volte e atualize esta lista.</translation>
    </message>
    <message>
        <source>Connect the iPhone with a cable and unlock it.</source>
        <translation>Conecte o iPhone com um cabo e desbloqueie-o.</translation>
    </message>
    <message>
        <source>If asked, tap Trust and enter the passcode.</source>
        <translation>Se for solicitado, toque em Confiar e digite o código de acesso.</translation>
    </message>
    <message>
        <source>In Finder, select the iPhone in the sidebar.</source>
        <translation>No Finder, selecione o iPhone na barra lateral.</translation>
    </message>
    <message>
        <source>Choose “Back up all of the data on your iPhone to this Mac”.</source>
        <translation>Escolha “Fazer backup de todos os dados do iPhone neste Mac”.</translation>
    </message>
    <message>
        <source>You can leave “Encrypt local backup” on. This app will ask for that backup password.</source>
        <translation>Você pode deixar “Criptografar backup local” ativado. Este app pedirá a senha desse backup.</translation>
    </message>
    <message>
        <source>Click Back Up Now and wait until it finishes.</source>
        <translation>Clique em Fazer Backup Agora e aguarde até terminar.</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Atualizar</translation>
    </message>
    <message>
        <source>This backup</source>
        <translation>Este backup</translation>
    </message>
    <message>
        <source>What to export</source>
        <translation>O que exportar</translation>
    </message>
    <message>
        <source>Include readable chat transcripts</source>
        <translation>Incluir transcrições legíveis das conversas</translation>
    </message>
    <message>
        <source>Adds a Chat Archive you can open in a browser, plus a text file in each chat folder.</source>
        <translation>Adiciona um Arquivo de Conversas que abre no navegador, além de um arquivo de texto na pasta de cada conversa.</translation>
    </message>
    <message>
        <source>Photos</source>
        <translation>Fotos</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Vídeos</translation>
    </message>
    <message>
        <source>Voice notes</source>
        <translation>Áudios</translation>
    </message>
    <message>
        <source>Stickers</source>
        <translation>Figurinhas</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Documentos</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Dispositivo</translation>
    </message>
    <message>
        <source>Backed up</source>
        <translation>Backup feito em</translation>
    </message>
    <message>
        <source>Chats</source>
        <translation>Conversas</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Mídias</translation>
    </message>
    <message>
        <source>No chats or media for WhatsApp were found in this backup.</source>
        <translation>Nenhuma conversa ou mídia do WhatsApp foi encontrada neste backup.</translation>
    </message>
    <message>
        <source>This can take a minute on a large backup.</source>
        <translation>Isso pode levar um minuto em um backup grande.</translation>
    </message>
    <message>
        <source>You can leave this window open. Nothing in the iPhone backup is changed.</source>
        <translation>Você pode deixar esta janela aberta. Nada no backup do iPhone é alterado.</translation>
    </message>
    <message>
        <source>Starting…</source>
        <translation>Iniciando…</translation>
    </message>
    <message>
        <source>Preparing…</source>
        <translation>Preparando…</translation>
    </message>
    <message>
        <source>Unlocking backup…</source>
        <translation>Desbloqueando o backup…</translation>
    </message>
    <message>
        <source>Reading chats…</source>
        <translation>Lendo as conversas…</translation>
    </message>
    <message>
        <source>Copying media</source>
        <translation>Copiando mídias</translation>
    </message>
    <message>
        <source>Writing transcripts</source>
        <translation>Gravando transcrições</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Concluído</translation>
    </message>
    <message>
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message>
        <source>Unlocking backup</source>
        <translation>Desbloqueando o backup</translation>
    </message>
    <message>
        <source>This can take up to a minute. The password stays on this Mac.</source>
        <translation>Isso pode levar até um minuto. A senha não sai deste Mac.</translation>
    </message>
    <message>
        <source>Stopping…</source>
        <translation>Parando…</translation>
    </message>
    <message>
        <source>Zero KB</source>
        <translation>Zero KB</translation>
    </message>
    <message>
        <source>%1 byte</source>
        <translation>%1 byte</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message>
        <source>Choose where to save first</source>
        <translation>Escolha primeiro onde salvar</translation>
    </message>
    <message>
        <source>Choose at least one type to export</source>
        <translation>Escolha pelo menos um tipo para exportar</translation>
    </message>
    <message>
        <source>Not enough free space — choose another folder</source>
        <translation>Espaço livre insuficiente — escolha outra pasta</translation>
    </message>
    <message>
        <source>An unknown error occurred.</source>
        <translation>Ocorreu um erro desconhecido.</translation>
    </message>
    <message>
        <source>Choose a backup folder</source>
        <translation>Escolha uma pasta de backup</translation>
    </message>
    <message>
        <source>Choose the device folder from a Finder backup, or a copy of that folder.</source>
        <translation>Escolha a pasta do dispositivo de um backup do Finder ou uma cópia dessa pasta.</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Escolher</translation>
    </message>
    <message>
        <source>Choose where to save</source>
        <translation>Escolha onde salvar</translation>
    </message>
    <message>
        <source>Chats and media will be saved here. Files that are already there with the same size are skipped.</source>
        <translation>As conversas e mídias serão salvas aqui. Arquivos que já estiverem lá com o mesmo tamanho serão ignorados.</translation>
    </message>
    <message>
        <source>The export was cancelled.</source>
        <translation>A exportação foi cancelada.</translation>
    </message>
    <message>
        <source>This folder isn&apos;t an iPhone backup.</source>
        <translation>Esta pasta não é um backup do iPhone.</translation>
    </message>
    <message>
        <source>Choose the device folder that contains Manifest.plist, Manifest.db, and two-character subfolders. That is usually ~/Library/Application Support/MobileSync/Backup/&lt;UDID&gt;.</source>
        <translation>Escolha a pasta do dispositivo que contém Manifest.plist, Manifest.db e subpastas de dois caracteres. Normalmente é ~/Library/Application Support/MobileSync/Backup/&lt;UDID&gt;.</translation>
    </message>
    <message>
        <source>This iPhone backup is encrypted. Enter the password you set in Finder.</source>
        <translation>Este backup do iPhone está criptografado. Digite a senha que você definiu no Finder.</translation>
    </message>
    <message>
        <source>Encrypted Finder backups are supported. Enter the password you chose when you turned on “Encrypt local backup” in Finder or iTunes.</source>
        <translation>Backups criptografados do Finder são compatíveis. Digite a senha que você escolheu ao ativar “Criptografar backup local” no Finder ou no iTunes.</translation>
    </message>
    <message>
        <source>%1 unlocks the backup on this Mac only. The password is not written to disk unless you choose to save it in Keychain.</source>
        <translation>O %1 desbloqueia o backup somente neste Mac. A senha não é gravada no disco, a menos que você escolha guardá-la nas Chaves.</translation>
    </message>
    <message>
        <source>%1 unlocks the backup on this computer only. The password is not written to disk unless you choose to save it in the system keyring.</source>
        <translation>O %1 desbloqueia o backup somente neste computador. A senha não é gravada no disco, a menos que você escolha guardá-la no chaveiro do sistema.</translation>
    </message>
    <message>
        <source>The backup folder “%1” does not exist.</source>
        <translation>A pasta de backup “%1” não existe.</translation>
    </message>
    <message>
        <source>That folder contains more than one device backup.</source>
        <translation>Essa pasta contém backups de mais de um dispositivo.</translation>
    </message>
    <message>
        <source>Open the Backup folder and select one device folder (the one that contains Manifest.plist).</source>
        <translation>Abra a pasta Backup e selecione a pasta de um só dispositivo (a que contém Manifest.plist).</translation>
    </message>
    <message>
        <source>Could not decrypt Manifest.db. %1</source>
        <translation>Não foi possível descriptografar o Manifest.db. %1</translation>
    </message>
    <message>
        <source>The backup password unlocked the key bag, but Manifest.db still did not decrypt to a SQLite file. Try the password again. If it keeps failing, run corvale scan on that backup and send the diagnostic lines (they never include the password).</source>
        <translation>A senha do backup desbloqueou o conjunto de chaves, mas o Manifest.db ainda não foi descriptografado como um arquivo SQLite. Tente a senha de novo. Se continuar falhando, execute corvale scan nesse backup e envie as linhas de diagnóstico (elas nunca incluem a senha).</translation>
    </message>
    <message>
        <source>Could not open the backup database (%1). %2 [%3]</source>
        <translation>Não foi possível abrir o banco de dados do backup (%1). %2 [%3]</translation>
    </message>
    <message>
        <source>The decrypted Manifest.db could not be opened. A Finder backup in WAL mode needs a writable temporary copy. If this keeps happening, run corvale scan and send the diagnostic lines.</source>
        <translation>Não foi possível abrir o Manifest.db descriptografado. Um backup do Finder no modo WAL precisa de uma cópia temporária gravável. Se isso continuar acontecendo, execute corvale scan e envie as linhas de diagnóstico.</translation>
    </message>
    <message>
        <source>Could not read the backup database. %1</source>
        <translation>Não foi possível ler o banco de dados do backup. %1</translation>
    </message>
    <message>
        <source>Could not read WhatsApp’s chat database. %1</source>
        <translation>Não foi possível ler o banco de dados de conversas do WhatsApp. %1</translation>
    </message>
    <message>
        <source>Cannot write to the destination folder “%1”.</source>
        <translation>Não é possível gravar na pasta de destino “%1”.</translation>
    </message>
    <message>
        <source>Choose a folder you can write to, such as Documents or Desktop.</source>
        <translation>Escolha uma pasta em que você possa gravar, como Documentos ou Mesa.</translation>
    </message>
    <message>
        <source>That backup password isn’t right.</source>
        <translation>Essa senha do backup não está correta.</translation>
    </message>
    <message>
        <source>Try again. It is the password from Finder’s Encrypt local backup checkbox, not your iPhone passcode.</source>
        <translation>Tente de novo. É a senha da opção Criptografar backup local do Finder, não o código de acesso do iPhone.</translation>
    </message>
    <message>
        <source>Checking the free space of the destination…</source>
        <translation>Verificando o espaço livre do destino…</translation>
    </message>
    <message>
        <source>No program could open the Chat Archive “%1”.</source>
        <translation>Nenhum programa conseguiu abrir o Arquivo de Conversas “%1”.</translation>
    </message>
    <message>
        <source>Open that file in a web browser, or install a web browser and try again.</source>
        <translation>Abra esse arquivo em um navegador ou instale um navegador e tente de novo.</translation>
    </message>
    <message>
        <source>No program could show the folder “%1”.</source>
        <translation>Nenhum programa conseguiu mostrar a pasta “%1”.</translation>
    </message>
    <message>
        <source>Open that folder in a file manager of your choice.</source>
        <translation>Abra essa pasta no gerenciador de arquivos que preferir.</translation>
    </message>
    <message>
        <source>About 1 hour left</source>
        <translation>Cerca de 1 hora restante</translation>
    </message>
    <message>
        <source>About %1 hours left</source>
        <translation>Cerca de %1 horas restantes</translation>
    </message>
    <message>
        <source>About 1 minute left</source>
        <translation>Cerca de 1 minuto restante</translation>
    </message>
    <message>
        <source>About %1 minutes left</source>
        <translation>Cerca de %1 minutos restantes</translation>
    </message>
    <message>
        <source>About 1 second left</source>
        <translation>Cerca de 1 segundo restante</translation>
    </message>
    <message>
        <source>About %1 seconds left</source>
        <translation>Cerca de %1 segundos restantes</translation>
    </message>
    <message>
        <source>These Finder backups are on this computer. Choose one to export.</source>
        <translation>Estes backups do Finder estão neste computador. Escolha um para exportar.</translation>
    </message>
    <message>
        <source>Choose a folder on this computer, such as Documents or Desktop.</source>
        <translation>Escolha uma pasta neste computador, como Documentos ou Área de Trabalho.</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Mostrar na Pasta</translation>
    </message>
    <message>
        <source>Open the Chat Archive to read conversations in a browser, or show the folder in the file manager.</source>
        <translation>Abra o Arquivo de Conversas para ler as conversas no navegador ou mostre a pasta no gerenciador de arquivos.</translation>
    </message>
    <message>
        <source>Remember this password in the system keyring</source>
        <translation>Guardar esta senha no chaveiro do sistema</translation>
    </message>
    <message>
        <source>The password was not saved in Keychain.</source>
        <translation>A senha não foi guardada nas Chaves.</translation>
    </message>
    <message>
        <source>The password was not saved in the system keyring.</source>
        <translation>A senha não foi guardada no chaveiro do sistema.</translation>
    </message>
    <message>
        <source>1. Select Privacy &amp; Security, then Full Disk Access.</source>
        <translation>1. Selecione Privacidade e Segurança e, depois, Acesso Total ao Disco.</translation>
    </message>
    <message>
        <source>2. Turn on %1 in the list (add it with + if needed).</source>
        <translation>2. Ative o %1 na lista (adicione-o com + se necessário).</translation>
    </message>
    <message>
        <source>3. Come back here and click Check again.</source>
        <translation>3. Volte aqui e clique em Verificar de novo.</translation>
    </message>
    <message>
        <source>Unknown</source>
        <comment>backup date</comment>
        <translation>Data desconhecida</translation>
    </message>
    <message>
        <source>Chat Archive</source>
        <translation>Arquivo de Conversas</translation>
    </message>
    <message>
        <source>This can take up to a minute. The password stays on this computer.</source>
        <translation>Isso pode levar até um minuto. A senha não sai deste computador.</translation>
    </message>
    <message>
        <source>The backup key bag is truncated.</source>
        <translation>O conjunto de chaves do backup está truncado.</translation>
    </message>
    <message>
        <source>This encrypted backup is missing a usable key bag.</source>
        <translation>Este backup criptografado não tem um conjunto de chaves utilizável.</translation>
    </message>
    <message>
        <source>This encrypted backup is missing BackupKeyBag.</source>
        <translation>Este backup criptografado não tem o BackupKeyBag.</translation>
    </message>
    <message>
        <source>This backup is missing protection class %1.</source>
        <translation>Este backup não tem a classe de proteção %1.</translation>
    </message>
    <message>
        <source>A backup file is missing its encryption key.</source>
        <translation>Falta a chave de criptografia de um arquivo do backup.</translation>
    </message>
    <message>
        <source>Could not derive the backup key.</source>
        <translation>Não foi possível derivar a chave do backup.</translation>
    </message>
    <message>
        <source>Could not decrypt a backup file.</source>
        <translation>Não foi possível descriptografar um arquivo do backup.</translation>
    </message>
    <message>
        <source>AES-CBC used an unexpected key or IV size.</source>
        <translation>O AES-CBC usou uma chave ou um IV de tamanho inesperado.</translation>
    </message>
    <message>
        <source>AES block must be 16 bytes.</source>
        <translation>O bloco AES deve ter 16 bytes.</translation>
    </message>
    <message>
        <source>AES operation failed.</source>
        <translation>A operação AES falhou.</translation>
    </message>
    <message>
        <source>“%1” is not a dictionary plist.</source>
        <translation>“%1” não é uma plist de dicionário.</translation>
    </message>
    <message>
        <source>Cannot read “%1”: %2.</source>
        <translation>Não é possível ler “%1”: %2.</translation>
    </message>
    <message>
        <source>Cannot read the backup “%1”: %2.</source>
        <translation>Não é possível ler o backup “%1”: %2.</translation>
    </message>
    <message>
        <source>There is not enough free space in the temporary folder “%1” to unpack the backup’s databases. Free some space on that disk, then try again.</source>
        <translation>Não há espaço livre suficiente na pasta temporária “%1” para extrair os bancos de dados do backup. Libere espaço nesse disco e tente de novo.</translation>
    </message>
    <message>
        <source>Cannot write to the temporary folder “%1”: %2.</source>
        <translation>Não é possível gravar na pasta temporária “%1”: %2.</translation>
    </message>
    <message>
        <source>Could not encode Chat Archive data as UTF-8.</source>
        <translation>Não foi possível codificar os dados do Arquivo de Conversas em UTF-8.</translation>
    </message>
    <message>
        <source>Missing window.%1 assignment.</source>
        <translation>Falta a atribuição window.%1.</translation>
    </message>
    <message>
        <source>Could not parse window.%1.</source>
        <translation>Não foi possível interpretar window.%1.</translation>
    </message>
    <message>
        <source>The folder manifest holds a name that is not valid UTF-8.</source>
        <translation>O manifesto de pastas contém um nome que não é UTF-8 válido.</translation>
    </message>
    <message>
        <source>Could not determine free space at %1.</source>
        <translation>Não foi possível determinar o espaço livre em %1.</translation>
    </message>
    <message>
        <source>There is not enough free space in “%1” for the export. Free some space on that disk, or choose another destination.</source>
        <translation>Não há espaço livre suficiente em “%1” para a exportação. Libere espaço nesse disco ou escolha outro destino.</translation>
    </message>
    <message>
        <source>“%1” lies in the backup folder “%2”, which an export only ever reads. Choose a destination outside the backup.</source>
        <translation>“%1” fica dentro da pasta de backup “%2”, que uma exportação apenas lê. Escolha um destino fora do backup.</translation>
    </message>
    <message>
        <source>The backup folder “%1” lies in “%2”, where the export writes. Choose a destination that does not hold the backup.</source>
        <translation>A pasta de backup “%1” fica dentro de “%2”, onde a exportação grava. Escolha um destino que não contenha o backup.</translation>
    </message>
    <message>
        <source>Another export is writing into “%1” right now. Export again once it has ended.</source>
        <translation>Outra exportação está gravando em “%1” neste momento. Exporte de novo quando ela terminar.</translation>
    </message>
    <message>
        <source>The folder “%1” holds no export. Choose the folder an export was written to.</source>
        <translation>A pasta “%1” não contém nenhuma exportação. Escolha a pasta em que uma exportação foi gravada.</translation>
    </message>
    <message>
        <source>access to it was refused</source>
        <translation>o acesso foi negado</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>o disco está cheio</translation>
    </message>
    <message>
        <source>the volume is read-only</source>
        <translation>o volume é somente leitura</translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation>não existe</translation>
    </message>
    <message>
        <source>a file stands where a folder should be</source>
        <translation>há um arquivo onde deveria haver uma pasta</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>é uma pasta</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>não é um arquivo comum</translation>
    </message>
    <message>
        <source>the disk could not be read or written</source>
        <translation>não foi possível ler ou gravar no disco</translation>
    </message>
    <message>
        <source>its name is too long</source>
        <translation>o nome é longo demais</translation>
    </message>
    <message>
        <source>too many files are open</source>
        <translation>há arquivos abertos demais</translation>
    </message>
</context>
</TS>
